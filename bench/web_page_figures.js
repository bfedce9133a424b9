// Figures of a show page in headless Chromium: the time from navigation to the first
// picture (over several fresh loads), and the CPU the browser's processes use while the
// page plays, from ps over ten seconds. PAGE is a file (opened from file://) or a URL, so
// that any page that draws into a canvas can be measured the same way.
//   node bench/web_page_figures.js CHROMIUM PAGE [LOADS]
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {pathToFileURL} = require('url');
const {Browser} = require('../tests/web/devtools_pipe');

const [chromium, pagePath, loadsText] = process.argv.slice(2);
const loads = Number(loadsText || 7);
const url = /^https?:/.test(pagePath) ? pagePath : pathToFileURL(path.resolve(pagePath)).href;

// Put into every page before its own scripts: at each animation frame, looks for the first
// canvas that holds anything but black, and notes when.
const canvasProbe = `(() => {
  const probe = document.createElement('canvas');
  probe.width = 320;
  probe.height = 200;
  const context = probe.getContext('2d', {willReadFrequently: true});
  function look() {
    for (const canvas of document.querySelectorAll('canvas')) {
      if (!canvas.width || !canvas.height) continue;
      context.clearRect(0, 0, 320, 200);
      context.drawImage(canvas, 0, 0, 320, 200);
      const data = context.getImageData(0, 0, 320, 200).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] + data[i + 1] + data[i + 2] > 60) {
          window.firstCanvasPictureMs = performance.now();
          return;
        }
      }
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})()`;

// Seconds of CPU used so far by the browser and every process under it: the processes from
// ps, their user and system time from /proc (ps itself shows whole seconds only).
function cpuSeconds(rootPid) {
  const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString().trim().split('\n')
      .map((line) => line.trim().split(/\s+/).map(Number));
  const inTree = new Set([rootPid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, ppid] of table) if (inTree.has(ppid) && !inTree.has(pid)) { inTree.add(pid); grown = true; }
  }
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  const byKind = {total: 0};
  for (const pid of inTree) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      const kind = (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/) || [, 'browser'])[1];
      const seconds = (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
      byKind[kind] = (byKind[kind] || 0) + seconds;
      byKind.total += seconds;
    } catch (error) {
      // gone in between
    }
  }
  return byKind;
}

async function firstPicture(browser) {
  const page = await browser.openPage();
  await page.send('Page.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', {source: canvasProbe});
  await page.send('Page.navigate', {url});
  await page.waitFor('window.firstCanvasPictureMs !== undefined', 30000, 'the first picture');
  const marks = await page.evaluate(`Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]))`);
  const domContentLoaded = await page.evaluate('performance.getEntriesByType("navigation")[0].domContentLoadedEventStart');
  const loaded = await page.evaluate(`performance.getEntriesByType('resource').reduce((sum, r) => sum + r.encodedBodySize, 0) +
                                      performance.getEntriesByType('navigation')[0].encodedBodySize`);
  const drawn = await page.evaluate('window.retracePage ? retracePage.firstPictureMs : null');
  return {page, first: await page.evaluate('window.firstCanvasPictureMs'), drawn, domContentLoaded, loaded, ...marks};
}

async function main() {
  const browser = new Browser(chromium);
  try {
    const times = [];
    let last = null;
    for (let i = 0; i < loads; ++i) {
      if (last) await last.page.send('Page.close').catch(() => {});
      last = await firstPicture(browser);
      times.push(last);
    }
    for (const t of times) {
      const steps = t.drawn === null ? '' : `, unpacked ${t['retrace-unpacked'].toFixed(1)}, player ready ` +
          `${t['retrace-player-ready'].toFixed(1)}, run started ${t['retrace-started'].toFixed(1)}, drawn ${t.drawn.toFixed(1)}`;
      console.log(`first picture ${t.first.toFixed(1)} ms (document parsed ${t.domContentLoaded.toFixed(1)}${steps}); ` +
                  `${t.loaded} bytes loaded`);
    }
    const sorted = times.map((t) => t.first).sort((a, b) => a - b);
    console.log(`median first picture over ${loads} loads: ${sorted[Math.floor(loads / 2)].toFixed(1)} ms`);

    // The last page plays on; the browser's CPU over ten seconds of it. A show with music
    // waits under its start overlay for a key, which starts its sound.
    if (await last.page.evaluate("!!document.getElementById('start-overlay') && !document.getElementById('start-overlay').hidden")) {
      await last.page.press('KeyA', 'a', 65);
      await last.page.waitFor('retracePage.running', 30000, 'the show after its start key');
      console.log('the page has music: started with a key');
    }
    const busyBefore = await last.page.evaluate('window.retracePage ? retracePage.busyMs : NaN');
    const before = cpuSeconds(browser.process.pid);
    const start = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const after = cpuSeconds(browser.process.pid);
    const busy = await last.page.evaluate('window.retracePage ? retracePage.busyMs : NaN') - busyBefore;
    const elapsed = (Date.now() - start) / 1000;
    const share = (kind) => `${(100 * ((after[kind] || 0) - (before[kind] || 0)) / elapsed).toFixed(1)} %`;
    const kinds = Object.keys(after).filter((kind) => kind !== 'total').map((kind) => `${kind} ${share(kind)}`);
    console.log(`CPU while playing, over ${elapsed.toFixed(1)} s: ${share('total')} of one core (${kinds.join(', ')}); ` +
                (Number.isNaN(busy) ? "" : `the player ran and drew for ${(busy / elapsed / 10).toFixed(1)} % of the time`));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(`web_page_figures: ${error.stack}`);
  process.exit(1);
});
