// Opens a show page from file:// in headless Chromium and writes what it saw, for the
// test that compares it with the same run on the host (tests/web_page_test.cpp):
//   node page_check.js CHROMIUM PAGE.html OUTPUT_DIR
// OUTPUT_DIR/report.txt gets one fact a line; frame.rgba, end.rgba and blink.rgba the
// canvas's pixels.
'use strict';
const fs = require('fs');
const path = require('path');
const {pathToFileURL} = require('url');
const {Browser} = require('./devtools_pipe');

const [chromium, pagePath, outputDir] = process.argv.slice(2);
const report = [];
let errors = [];

// The canvas's own pixels (the image exactly as the player drew it, before scaling) and
// the retrace they belong to, read in one turn of the page so that they match.
const canvasNow = `(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
  return {retrace: retracePage.shownRetrace, width: canvas.width, height: canvas.height, pixels: btoa(text)};
})()`;

// The sound's largest offset from the pictures, looked at ten times over two seconds.
async function worstMusicOffset(page) {
  let worst = 0;
  for (let i = 0; i < 10; ++i) {
    worst = Math.max(worst, Math.abs(await page.evaluate('retracePage.musicOffsetMs()')));
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return worst;
}

function saveCanvas(name, canvas) {
  fs.writeFileSync(path.join(outputDir, name + '.rgba'), Buffer.from(canvas.pixels, 'base64'));
  report.push(`${name} ${canvas.retrace} ${canvas.width} ${canvas.height}`);
}

async function main() {
  const browser = new Browser(chromium);
  try {
    errors = browser.collectErrors();
    const page = await browser.openPage();
    await page.send('Runtime.enable');
    await page.send('Log.enable');
    await page.send('Page.enable');
    await page.send('Page.navigate', {url: pathToFileURL(path.resolve(pagePath)).href});
    await page.waitFor('window.retracePage && retracePage.firstPictureMs !== null', 30000, 'the first picture');
    report.push(`first-picture-ms ${await page.evaluate('retracePage.firstPictureMs')}`);

    // A show with music waits at the DOS prompt under the start overlay for the gesture sound
    // needs. Esc does not count as one (browsers refuse it as a gesture for sound); A does, and
    // must not reach the PC.
    const overlay = await page.evaluate(`(() => { const o = document.getElementById('start-overlay');
      return o && !o.hidden ? o.textContent : ''; })()`);
    report.push(`overlay ${overlay ? 1 : 0} ${overlay}`);
    if (overlay) {
      const waited = await page.evaluate('retracePage.shownRetrace');
      await new Promise((resolve) => setTimeout(resolve, 300));
      report.push(`retraces-under-overlay ${await page.evaluate('retracePage.shownRetrace') - waited}`);
      await page.press('Escape', 'Escape', 27);
      report.push(`overlay-after-esc ${await page.evaluate("document.getElementById('start-overlay').hidden ? 0 : 1")}`);
      await page.press('KeyA', 'a', 65);
      await page.waitFor('retracePage.running && retracePage.shownRetrace >= 140', 30000, 'the show after the gesture');
      report.push(`gesture-keys ${await page.evaluate('retracePage.deliveredKeys().length')}`);
      // A second of the AudioWorklet's samples, from half a second past where it stands; again
      // if a write came late in it, as one may when a loaded machine stalls the page.
      let recorded, from;
      for (let attempt = 0; attempt < 3 && (!recorded || recorded.late > 0); ++attempt) {
        from = (await page.evaluate('retracePage.musicReport()')).position + 24000;
        recorded = await page.evaluate(`retracePage.recordMusic(${from}, 48000)`);
      }
      fs.writeFileSync(path.join(outputDir, 'music.raw'), Buffer.from(new Int16Array(recorded.samples).buffer));
      report.push(`music-samples ${from} ${recorded.samples.length} ${recorded.late}`);
      report.push(`music-offset-ms ${await worstMusicOffset(page)}`);

      // A page that cannot keep up: the main thread busy 60 ms in every 100 for two seconds.
      // The pictures are dropped; the sound goes on, with no frame left silent.
      const before = await page.evaluate('retracePage.musicReport()');
      const fromRetrace = await page.evaluate('retracePage.shownRetrace');
      await page.evaluate(`(() => {
        window.checkFrames = 0;
        const count = () => { window.checkFrames += 1; if (window.checkBusy) requestAnimationFrame(count); };
        window.checkBusy = setInterval(() => { const t = performance.now(); while (performance.now() - t < 60) {} }, 100);
        requestAnimationFrame(count);
      })()`);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await page.evaluate('clearInterval(window.checkBusy); window.checkBusy = null');
      const after = await page.evaluate('retracePage.musicReport()');
      report.push(`busy ${await page.evaluate('window.checkFrames')} ` +
                  `${await page.evaluate('retracePage.shownRetrace') - fromRetrace} ` +
                  `${after.starved - before.starved} ${after.late - before.late}`);
      await new Promise((resolve) => setTimeout(resolve, 300));
      report.push(`music-offset-after-busy-ms ${await worstMusicOffset(page)}`);
    }

    // The show's picture, well past the DOS prompt and the opening.
    await page.waitFor('retracePage.shownRetrace >= 400', 30000, 'retrace 400');
    saveCanvas('frame', await page.evaluate(canvasNow));
    const box = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return [r.width * devicePixelRatio, r.height * devicePixelRatio,
              getComputedStyle(document.getElementById('screen')).imageRendering]; })()`);
    report.push(`displayed ${box[0]} ${box[1]} ${box[2]}`);
    report.push(`pacing ${await page.evaluate('retracePage.refreshHertz')} ${await page.evaluate('retracePage.pacing')}`);
    // The built-in show has no music, so no sound button.
    report.push(`mute-shown ${await page.evaluate("document.getElementById('mute').hidden ? 0 : 1")}`);
    // `b` asks for black frames, which the page keeps to itself; pressed again, it takes them back.
    await page.press('KeyB', 'b', 66);
    report.push(`black-frames ${await page.evaluate('retracePage.blackFramesWanted ? 1 : 0')} ` +
                `${await page.evaluate('retracePage.blackFrames ? 1 : 0')}`);
    await page.press('KeyB', 'b', 66);

    // `c` shows the CRT look, drawn at the size the picture is shown: the rows on the scan
    // lines' centres and those between them, by their mean level; `c` again, the sharp look.
    await page.press('KeyC', 'c', 67);
    const crtFrom = await page.evaluate('retracePage.shownRetrace');
    await page.waitFor(`retracePage.look === 'crt' && retracePage.shownRetrace > ${crtFrom + 3}`, 30000, 'the CRT look');
    report.push(`crt-look ${await page.evaluate(`(() => {
      const shown = document.getElementById('crt-screen');
      const data = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
      const sums = [0, 0], counts = [0, 0];
      for (let y = 0; y < shown.height; ++y) {
        const at = y * 400 / shown.height;
        const off = Math.min(at - Math.floor(at), Math.ceil(at) - at);
        const kind = off < 0.1 ? 0 : off > 0.3 ? 1 : -1;
        if (kind < 0) continue;
        for (let x = 0; x < shown.width; ++x) sums[kind] += data[(y * shown.width + x) * 4 + 1];
        counts[kind] += shown.width;
      }
      const box = shown.getBoundingClientRect();
      return [shown.width, shown.height, box.width * devicePixelRatio, box.height * devicePixelRatio,
              sums[0] / counts[0], sums[1] / counts[1],
              document.getElementById('screen').hidden ? 1 : 0].join(' ');
    })()`)}`);
    await page.press('KeyC', 'c', 67);
    report.push(`sharp-again ${await page.evaluate(
        "retracePage.look === 'sharp' && !document.getElementById('screen').hidden ? 1 : 0")}`);

    // Two seconds in a background tab, behind another one: back in front, the show goes on
    // from where it stood rather than racing through the missed retraces.
    const beforeHidden = await page.evaluate('retracePage.shownRetrace');
    const {targetId} = await browser.send('Target.createTarget', {url: 'about:blank'});
    await new Promise((resolve) => setTimeout(resolve, 2000));
    report.push(`hidden-while-behind ${await page.evaluate('document.hidden ? 1 : 0')}`);
    await browser.send('Target.closeTarget', {targetId});
    await page.send('Page.bringToFront');
    await page.waitFor(`retracePage.shownRetrace > ${beforeHidden}`, 30000, 'the page to play on in front');
    report.push(`retraces-over-hidden-time ${await page.evaluate('retracePage.shownRetrace') - beforeHidden}`);
    if (overlay) {
      // The sound comes back in step with the pictures within a few animation frames.
      await new Promise((resolve) => setTimeout(resolve, 300));
      report.push(`music-offset-after-hidden-ms ${await worstMusicOffset(page)}`);
    }

    // A and Space are swallowed by the show's filter; the show runs on.
    await page.press('KeyA', 'a', 65);
    await page.press('Space', ' ', 32);
    const afterKeys = await page.evaluate('retracePage.shownRetrace');
    await page.waitFor(`retracePage.shownRetrace >= ${afterKeys + 35}`, 30000, 'half a second of show after A and Space');
    report.push(`running-after-keys ${await page.evaluate('retracePage.running ? 1 : 0')}`);

    await page.press('Escape', 'Escape', 27);
    await page.waitFor('!retracePage.running', 30000, 'the show to end after Esc');
    const end = await page.evaluate(canvasNow);
    saveCanvas('end', end);
    // The screen DOS left goes on blinking: the cursor changes every 8 retraces.
    const phase = (retrace) => Math.floor(retrace / 8) % 2;
    // On a loaded machine the phase may turn back between the wait and the capture, so the
    // capture is taken again until it holds the other phase.
    let blink;
    for (let attempt = 0; attempt < 20; ++attempt) {
        await page.waitFor(`Math.floor(retracePage.shownRetrace / 8) % 2 !== ${phase(end.retrace)}`, 30000,
                           'the cursor to blink');
        blink = await page.evaluate(canvasNow);
        if (phase(blink.retrace) !== phase(end.retrace)) break;
    }
    saveCanvas('blink', blink);
    report.push(`run-end ${await page.evaluate('retracePage.runEnd')} ${await page.evaluate('retracePage.exitCode')}`);
    report.push(`play-again-shown ${await page.evaluate("document.getElementById('play-again').hidden ? 0 : 1")}`);
    for (const [retrace, key, pressed] of await page.evaluate('retracePage.deliveredKeys()')) {
      report.push(`key ${retrace} ${key} ${pressed}`);
    }

    await page.evaluate("document.getElementById('play-again').click()");
    await page.waitFor('retracePage.plays === 2 && retracePage.running && retracePage.shownRetrace >= 10', 30000,
                       'the show to play again');
    report.push(`played-again ${await page.evaluate('retracePage.shownRetrace')}`);
  } finally {
    await browser.close();
  }
  for (const error of errors) report.push(`console-error ${error.replace(/\s+/g, ' ')}`);
  fs.writeFileSync(path.join(outputDir, 'report.txt'), report.join('\n') + '\n');
}

main().catch((error) => {
  console.error(`page_check: ${error.message}`);
  process.exit(1);
});
