// The picture-to-sound offset of a show page with music over a long run, in headless
// Chromium: the page is started with a key, and every 30 seconds the sound's largest offset
// from the pictures over half a second is printed, with the AudioWorklet's writes that came
// late and its frames left silent.
//   node bench/web_page_music_sync.js CHROMIUM PAGE [SECONDS]
'use strict';
const path = require('path');
const {pathToFileURL} = require('url');
const {Browser} = require('../tests/web/devtools_pipe');

const [chromium, pagePath, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 600);

async function main() {
  const browser = new Browser(chromium);
  try {
    const page = await browser.openPage();
    await page.send('Page.enable');
    await page.send('Page.navigate', {url: pathToFileURL(path.resolve(pagePath)).href});
    await page.waitFor('window.retracePage && retracePage.firstPictureMs !== null', 30000, 'the first picture');
    if (!(await page.evaluate('retracePage.hasMusic'))) throw new Error(pagePath + ': the show has no music');
    await page.press('KeyA', 'a', 65);
    await page.waitFor('retracePage.running', 30000, 'the show after its start key');
    const start = Date.now();
    for (let at = 30; at <= seconds; at += 30) {
      while (Date.now() - start < at * 1000) await new Promise((resolve) => setTimeout(resolve, 250));
      let worst = 0;
      for (let i = 0; i < 5; ++i) {
        worst = Math.max(worst, Math.abs(await page.evaluate('retracePage.musicOffsetMs()')));
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      const report = await page.evaluate('retracePage.musicReport()');
      console.log(`${at} s: offset ${worst.toFixed(2)} ms, ${report.late} writes late, ` +
                  `${report.starved} frames silent, retrace ${await page.evaluate('retracePage.shownRetrace')}`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(`web_page_music_sync: ${error.stack}`);
  process.exit(1);
});
