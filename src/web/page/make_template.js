// Builds the show page's template: the page with the player's code and its WebAssembly
// (deflated, as base64) filled in, and in the page's script the display layer's rules as
// make_display_rules wrote them. The show's image and title are left for retrace to fill.
// The show's music brings the synthesizer's own WebAssembly, the AudioWorklet's processor
// (as text, which the page hands to the worklet) and the page's side of it.
// node make_template.js PAGE_HTML PLAYER_JS PLAYER_WASM PAGE_UI_JS RULES_JSON SYNTH_WASM
//                      AUDIO_WORKLET_JS PAGE_AUDIO_JS OUTPUT PAGE_CONTROLS_JS
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [pageFile, playerJsFile, wasmFile, uiFile, rulesFile, synthFile, workletFile, audioFile, outputFile,
       controlsFile] = process.argv.slice(2);

// Puts each text in place of its marker, which `file` must hold.
function fillIn(file, text, fill) {
  for (const [marker, filling] of Object.entries(fill)) {
    if (!text.includes(marker)) throw new Error(file + ' has no ' + marker);
    if (filling.includes('</script')) throw new Error('a script holds </script, which would end it early');
    text = text.replace(marker, () => filling);
  }
  return text;
}

const packed = (file) => zlib.deflateSync(fs.readFileSync(file), {level: 9}).toString('base64');
const rules = fs.readFileSync(rulesFile, 'utf8').trim();
JSON.parse(rules);  // a fault of the writer's shows here, not in the browser
const ui = fillIn(uiFile, fs.readFileSync(uiFile, 'utf8'), {'@RETRACE_DISPLAY_RULES@': rules});
const page = fillIn(pageFile, fs.readFileSync(pageFile, 'utf8'), {
  '@RETRACE_PLAYER_WASM@': packed(wasmFile),
  '@RETRACE_SYNTH_WASM@': packed(synthFile),
  '@RETRACE_AUDIO_WORKLET@': fs.readFileSync(workletFile, 'utf8'),
  '@RETRACE_PAGE_AUDIO@': fs.readFileSync(audioFile, 'utf8'),
  '@RETRACE_PLAYER_JS@': fs.readFileSync(playerJsFile, 'utf8'),
  '@RETRACE_PAGE_UI@': ui,
  '@RETRACE_PAGE_CONTROLS@': fs.readFileSync(controlsFile, 'utf8'),
});
fs.writeFileSync(outputFile + '.tmp', page);
fs.renameSync(outputFile + '.tmp', outputFile);
