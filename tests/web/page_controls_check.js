// Works the show page's controls in headless Chromium, for tests/web_page_controls_test.cpp:
//   node page_controls_check.js CHROMIUM OUTPUT_DIR
// OUTPUT_DIR holds music.html (a show with music) and embedded.html (one exported with
// --embed); the check writes frame.html there (music.html?embed in an iframe), then
// report.txt, one fact a line, and recording.webm, the page's recording.
'use strict';
const fs = require('fs');
const path = require('path');
const {pathToFileURL} = require('url');
const {Browser} = require('./devtools_pipe');

const [chromium, outputDir] = process.argv.slice(2);
const report = [];
const pageUrl = (name) => pathToFileURL(path.join(path.resolve(outputDir), name)).href;
const frameWidth = 900;
const frameHeight = 500;

async function open(browser, url, beforeLoad = null) {
  const page = await browser.openPage();
  for (const domain of ['Runtime', 'Log', 'Page']) await page.send(domain + '.enable');
  if (beforeLoad) await page.send('Page.addScriptToEvaluateOnNewDocument', {source: beforeLoad});
  await page.send('Page.navigate', {url});
  return page;
}

const started = (retraces) => `window.retracePage && retracePage.firstPictureMs !== null && retracePage.running &&
                                retracePage.shownRetrace >= ${retraces}`;
// The keys the PC got, as 'retrace:code:pressed' words.
const deliveredKeys = "retracePage.deliveredKeys().map((key) => key.join(':'))";

// A page with music waits under its start overlay for a gesture; a key gives it one, and the
// key reaches no PC.
async function passStartOverlay(page, what) {
  await page.waitFor('window.retracePage && retracePage.firstPictureMs !== null', 30000, what + ' to show its prompt');
  if (await page.evaluate("(() => { const o = document.getElementById('start-overlay'); return o && !o.hidden; })()"))
    await page.press('KeyA', 'a', 65);
  await page.waitFor(started(10), 30000, what + ' to start');
}

// Mute: the button, `m`, the change events the sound follows, and the state after a reload.
async function checkMute(page) {
  await passStartOverlay(page, 'the music page');
  await page.evaluate("window.soundChanges = []; retracePageSound.addEventListener('change', " +
                      '(event) => soundChanges.push(event.detail.muted ? 1 : 0)); 0');
  report.push(`mute-shown ${await page.evaluate("document.getElementById('mute').hidden ? 0 : 1")} ` +
              `${await page.evaluate('retracePageSound.hasMusic ? 1 : 0')} ` +
              `${await page.evaluate('retracePageSound.muted ? 1 : 0')}`);
  await page.evaluate("document.getElementById('mute').click()");
  await page.press('KeyM', 'm', 77);
  await page.press('KeyM', 'm', 77);
  report.push(`sound-changes ${await page.evaluate("soundChanges.join(',')")}`);
  report.push(`mute-button ${await page.evaluate("document.getElementById('mute').textContent")}`);
  report.push(`keys-after-mute ${(await page.evaluate(deliveredKeys)).length}`);
  await page.send('Page.reload');
  await passStartOverlay(page, 'the music page after the reload');
  report.push(`muted-after-reload ${await page.evaluate('retracePageSound.muted ? 1 : 0')} ` +
              `${await page.evaluate("document.getElementById('mute').textContent")}`);
  // What is heard follows the switch once the sound has started.
  await page.waitFor('typeof retracePageSound.heardVolume === "function"', 10000, 'the sound to start');
  const heardMuted = await page.evaluate('retracePageSound.heardVolume()');
  await page.press('KeyM', 'm', 77);
  await page.waitFor('retracePageSound.heardVolume() === 1', 5000, 'the sound to be heard again');
  report.push(`heard-volume ${heardMuted} ${await page.evaluate('retracePageSound.heardVolume()')}`);
  await page.press('KeyM', 'm', 77);
}

// Record, two seconds of show at 70 retraces a second, then the file it offers.
async function checkRecording(page) {
  const from = await page.evaluate('retracePage.shownRetrace');
  await page.press('KeyR', 'r', 82);
  await page.waitFor(`retracePage.shownRetrace >= ${from + 140}`, 30000, 'two seconds of recording');
  report.push(`record-button ${await page.evaluate("document.getElementById('record').textContent")}`);
  await page.press('KeyR', 'r', 82);
  await page.waitFor('retracePage.recording !== null', 30000, 'the recording to be offered');
  const made = await page.evaluate(`(async () => {
    const link = document.getElementById('recording');
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {webm: btoa(text), ms: retracePage.recording.ms, type: retracePage.recording.mimeType,
            name: link.download, width: retracePage.shownWidth, height: retracePage.shownHeight};
  })()`);
  fs.writeFileSync(path.join(outputDir, 'recording.webm'), Buffer.from(made.webm, 'base64'));
  report.push(`recording ${made.ms} ${made.width} ${made.height} ${made.name} ${made.type}`);
}

// A tap leaves the show running and gives the PC no key; two seconds held end it as Esc.
async function checkTouch(page) {
  await page.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
  const [x, y] = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  const keysBefore = await page.evaluate(deliveredKeys);
  await page.touch('touchStart', x, y);
  await page.touch('touchEnd', x, y);
  const tapped = await page.evaluate('retracePage.shownRetrace');
  // Past the long press's two seconds, as 210 retraces are three.
  await page.waitFor(`retracePage.shownRetrace >= ${tapped + 210}`, 30000, 'three seconds after the tap');
  report.push(`after-tap ${await page.evaluate('retracePage.running ? 1 : 0')} ` +
              `${(await page.evaluate(deliveredKeys)).length - keysBefore.length}`);

  await page.touch('touchStart', x, y);
  const pressedAt = Date.now();
  report.push(`hint ${await page.evaluate("document.getElementById('hint').classList.contains('shown') ? 1 : 0")} ` +
              await page.evaluate("document.getElementById('hint').textContent"));
  await page.waitFor('retracePage.longPresses === 1', 10000, 'the long press');
  report.push(`long-press-ms ${Date.now() - pressedAt}`);
  await page.touch('touchEnd', x, y);
  await page.waitFor('!retracePage.running', 30000, 'the show to end after the long press');
  report.push(`long-press-end ${await page.evaluate('retracePage.runEnd')} ` +
              (await page.evaluate(deliveredKeys)).slice(keysBefore.length).join(' '));
  await page.waitFor("!document.getElementById('hint').classList.contains('shown')", 10000, 'the hint to fade');
}

// Without the Fullscreen API, the button makes the page cover the viewport by CSS.
const noFullscreenApi = `
  Object.defineProperty(Document.prototype, 'fullscreenEnabled', {get: () => false});
  window.fullscreenApiCalls = 0;
  Element.prototype.requestFullscreen = function () { ++fullscreenApiCalls; return Promise.resolve(); };`;
async function checkCssFullscreen(browser) {
  const page = await open(browser, pageUrl('music.html'), noFullscreenApi);
  await passStartOverlay(page, 'the page without the Fullscreen API');
  const look = `[retracePage.fullscreen, document.documentElement.classList.contains('css-fullscreen') ? 1 : 0,
                 getComputedStyle(document.body).position, fullscreenApiCalls,
                 document.body.getBoundingClientRect().width === innerWidth &&
                 document.body.getBoundingClientRect().height === innerHeight ? 1 : 0,
                 JSON.stringify(document.getElementById('fullscreen').textContent)].join(' ')`;
  await page.evaluate("document.getElementById('fullscreen').click()");
  report.push(`css-fullscreen-on ${await page.evaluate(look)}`);
  await page.press('KeyF', 'f', 70);
  report.push(`css-fullscreen-off ${await page.evaluate(look)}`);
}

// The page in an iframe with ?embed, and the page exported with --embed on its own.
async function checkEmbedded(browser) {
  fs.writeFileSync(path.join(outputDir, 'frame.html'),
                   '<!DOCTYPE html><html><body style="margin:0">' +
                   `<iframe src="music.html?embed" width="${frameWidth}" height="${frameHeight}" ` +
                   'style="border:0; display:block"></iframe></body></html>\n');
  const contexts = [];
  browser.on((message) => {
    if (message.method === 'Runtime.executionContextCreated' && message.params.context.auxData?.isDefault)
      contexts.push(message.params.context);
  });
  const page = await open(browser, pageUrl('frame.html'));
  // Contexts come as frames load; the iframe's is the one whose page has retracePage.
  let frame = null;
  const start = Date.now();
  while (!frame) {
    for (const context of contexts) {
      // A context of a frame since navigated away throws; it is not the one.
      if (await page.evaluate('!!window.retracePage', context.id).catch(() => false)) frame = context;
    }
    if (Date.now() - start > 30000) throw new Error('timed out waiting for the iframe\'s page');
    if (!frame) await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await page.waitFor('retracePage.firstPictureMs !== null', 30000, 'the embedded page\'s prompt', frame.id);
  const shown = `(() => { const r = document.getElementById('screen').getBoundingClientRect();
    const visible = [...document.querySelectorAll('button, a')].filter((b) => b.getClientRects().length > 0);
    return [innerWidth, innerHeight, r.width * devicePixelRatio, r.height * devicePixelRatio, visible.length,
            retracePage.embed ? 1 : 0].join(' '); })()`;
  report.push(`embed-focus-before ${await page.evaluate('document.hasFocus() ? 1 : 0', frame.id)}`);
  // The click is the gesture the music's start overlay waits for, and takes the focus.
  await page.click(frameWidth / 2, frameHeight / 2);
  await page.waitFor(started(10), 30000, 'the embedded page to start', frame.id);
  report.push(`embed-frame ${await page.evaluate(shown, frame.id)}`);
  report.push(`embed-focus-after ${await page.evaluate('document.hasFocus() ? 1 : 0', frame.id)}`);
  await page.press('Escape', 'Escape', 27);
  await page.waitFor('!retracePage.running', 30000, 'the embedded show to end after Esc', frame.id);
  await page.click(frameWidth / 2, frameHeight / 2);
  await page.waitFor('retracePage.plays === 2 && retracePage.running', 30000, 'a click to play it again', frame.id);
  report.push(`embed-played-again 1`);

  const exported = await open(browser, pageUrl('embedded.html'));
  await passStartOverlay(exported, 'the page exported with --embed');
  report.push(`embed-exported ${await exported.evaluate(shown)}`);
}

async function main() {
  const browser = new Browser(chromium);
  const errors = browser.collectErrors();
  try {
    const page = await open(browser, pageUrl('music.html'));
    await checkMute(page);
    await checkRecording(page);
    await checkTouch(page);
    await checkCssFullscreen(browser);
    await checkEmbedded(browser);
  } finally {
    await browser.close();
  }
  for (const error of errors) report.push(`console-error ${error.replace(/\s+/g, ' ')}`);
  fs.writeFileSync(path.join(outputDir, 'report.txt'), report.join('\n') + '\n');
}

main().catch((error) => {
  console.error(`page_controls_check: ${error.message}`);
  process.exit(1);
});
