// Builds the show page's template: the page with the player's code and its WebAssembly
// (deflated, as base64) filled in. The show's image and title are left for retrace to fill.
// The show's music brings the synthesizer's own WebAssembly, the AudioWorklet's processor
// (as text, which the page hands to the worklet) and the page's side of it.
// node make_template.js PAGE_HTML PLAYER_JS PLAYER_WASM PAGE_UI_JS SYNTH_WASM AUDIO_WORKLET_JS
//                      PAGE_AUDIO_JS OUTPUT
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [pageFile, playerJsFile, wasmFile, uiFile, synthFile, workletFile, audioFile, outputFile] =
    process.argv.slice(2);
const packed = (file) => zlib.deflateSync(fs.readFileSync(file), {level: 9}).toString('base64');
const fill = {
  '@RETRACE_PLAYER_WASM@': packed(wasmFile),
  '@RETRACE_SYNTH_WASM@': packed(synthFile),
  '@RETRACE_AUDIO_WORKLET@': fs.readFileSync(workletFile, 'utf8'),
  '@RETRACE_PAGE_AUDIO@': fs.readFileSync(audioFile, 'utf8'),
  '@RETRACE_PLAYER_JS@': fs.readFileSync(playerJsFile, 'utf8'),
  '@RETRACE_PAGE_UI@': fs.readFileSync(uiFile, 'utf8'),
};
let page = fs.readFileSync(pageFile, 'utf8');
for (const [marker, text] of Object.entries(fill)) {
  if (!page.includes(marker)) throw new Error(pageFile + ' has no ' + marker);
  if (text.includes('</script')) throw new Error('a script holds </script, which would end it early');
  page = page.replace(marker, () => text);
}
fs.writeFileSync(outputFile + '.tmp', page);
fs.renameSync(outputFile + '.tmp', outputFile);
