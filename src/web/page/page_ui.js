// The page around the player: unpacks the player and the show, keeps the virtual clock
// against performance.now(), draws the newest frame at each animation frame, and hands
// keys to the PC's keyboard. The player itself is page_player.cpp; the page's buttons beyond
// the look's (sound, fullscreen, recording, touch, embedding) are page_controls.js, which
// reaches the show through retracePage's addPageKey, pressPcKey, shownCanvas and onFrameDrawn.
'use strict';
(function () {
  // The display layer's rules (src/display/display_rules_json.h), filled in at build time:
  // the key table, the frames of whole multiples of 200 lines, the stall limit, the clock.
  const rules = @RETRACE_DISPLAY_RULES@;
  // The PC's clock runs at 25.175 MHz: 25175 dots per millisecond, 359200 dots a frame,
  // so the retraces come at exactly 125875/1796 Hz.
  const dotsPerMillisecond = rules.dotsPerMillisecond;
  const usualFrameMs = 1000 / 60;
  // The screen's rate is the median gap between animation frames over this many frames,
  // measured again after each such run of frames, so a window moved to another screen follows.
  const framesMeasured = 60;

  // KeyboardEvent.code to set-1 make codes; 0xE0 (or 0xE1 for Pause) in the high byte for
  // the extended keys, as the PC's keyboard takes them.
  const setOneCodes = rules.setOneCodes;

  const canvas = document.getElementById('screen');
  // Every frame comes whole from the CPU; willReadFrequently keeps the canvas in plain memory,
  // so putImageData is a copy rather than an upload to a GPU-backed canvas set up first.
  const context = canvas.getContext('2d', {alpha: false, willReadFrequently: true});
  const playAgainButton = document.getElementById('play-again');
  const lookButton = document.getElementById('look');
  const message = document.getElementById('message');
  const startOverlay = document.getElementById('start-overlay');

  // What the page shows, for whoever looks in (the tests do).
  const state = window.retracePage = {
    firstPictureMs: null, shownRetrace: 0, running: false, runEnd: 0, exitCode: 0, plays: 0,
    // Milliseconds spent running the PC and drawing, for the page's figures.
    busyMs: 0,
    // The screen's rate as measured (0 until it is) and the pacing it got: 'clock', or
    // 'exact xN' where the screen runs at N times 70 Hz.
    refreshHertz: 0, pacing: 'clock',
    // Black frames between the retraces (`b`), where the screen runs at 140 Hz or faster.
    blackFramesWanted: false, blackFrames: false,
    // 'sharp', crisp pixels, or 'crt', the VGA monitor's scan lines (`c`).
    look: 'sharp',
    // The picture's size on the screen in device pixels, 4:3, as layout() chose it.
    shownWidth: 0, shownHeight: 0,
    // Called after each picture is drawn, when set (the recorder sets it).
    onFrameDrawn: null,
    // The show has a tune: the start overlay was shown, and the gesture came.
    hasMusic: false, overlayShown: false, musicStarted: false,
  };

  // The keys that belong to the page rather than the PC, as Alt+Enter and F11 belong to the
  // window: KeyboardEvent.code to what it does, taken only without Ctrl, Alt or Meta.
  const pageKeys = new Map();
  state.addPageKey = (code, action) => pageKeys.set(code, action);
  function pageKeyAction(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return undefined;
    return pageKeys.get(event.code);
  }

  // A key pressed and released on the PC's keyboard, as a long press's Esc is.
  state.pressPcKey = (code) => {
    const key = setOneCodes[code];
    if (key === undefined || !state.running) return;
    player._retrace_key(key, 1);
    player._retrace_key(key, 0);
  };

  // The canvas that holds the picture as the page shows it: the sharp one at the PC's own
  // size, or the CRT look's at the size shown.
  state.shownCanvas = () => (state.look === 'crt' ? crt.canvas : canvas);

  // The keys as they reached the PC: [retrace, set-1 code, 1 pressed or 0 released].
  state.deliveredKeys = () => {
    const count = player._retrace_delivered_key_count();
    const words = new Uint32Array(player.HEAPU8.buffer, player._retrace_delivered_keys(), count * 3);
    const keys = [];
    for (let i = 0; i < count; ++i) keys.push([words[3 * i], words[3 * i + 1], words[3 * i + 2]]);
    return keys;
  };

  let player = null;
  // The show's music (page_audio.js), once a show with a tune is played.
  let music = null;
  let startMs = 0;
  let lastFrameMs = 0;
  let imageData = null;
  let frameGaps = [];
  const heldKeys = new Set();

  // The VGA monitor's look (`c` and its button), drawn by the canvas again at the size the
  // picture is shown: the 400 scan lines as beams, each row taking p x (m + (1 - m) x p) of
  // its line's colour p, where m is a dark beam's light at the row's distance from the line's
  // centre, so dark lines leave a gap between them and bright ones bloom to close it; the
  // lines are first stretched along their width with smoothing, the monitor's bandwidth.
  const crt = {
    canvas: document.createElement('canvas'),
    lines: document.createElement('canvas'),
    share: document.createElement('canvas'),
    light: null,
    dark: null,
    // Sizes the canvases for a picture of width x height device pixels, and the two patterns
    // of rows: m, and 1 - m.
    size(width, height) {
      if (this.canvas.width === width && this.canvas.height === height && this.light) return;
      this.canvas.width = this.share.width = this.lines.width = width;
      this.canvas.height = this.share.height = height;
      const light = document.createElement('canvas');
      const dark = document.createElement('canvas');
      light.width = dark.width = 1;
      light.height = dark.height = height;
      const lightRows = light.getContext('2d');
      const darkRows = dark.getContext('2d');
      const beam = 0.26;  // a dark line's height in scan lines, as in the exports' look
      for (let y = 0; y < height; ++y) {
        const at = y * rules.scanLines / height;
        const off = Math.min(at - Math.floor(at), Math.ceil(at) - at);
        const m = Math.round(255 * Math.exp(-off * off / (2 * beam * beam)));
        lightRows.fillStyle = `rgb(${m},${m},${m})`;
        lightRows.fillRect(0, y, 1, 1);
        darkRows.fillStyle = `rgb(${255 - m},${255 - m},${255 - m})`;
        darkRows.fillRect(0, y, 1, 1);
      }
      const context = this.canvas.getContext('2d');
      this.light = context.createPattern(light, 'repeat-x');
      this.dark = context.createPattern(dark, 'repeat-x');
    },
    // Draws the picture on the player's canvas in the look.
    draw(picture) {
      const {width, height} = this.canvas;
      if (this.lines.height !== picture.height) this.lines.height = picture.height;
      const lines = this.lines.getContext('2d');
      lines.imageSmoothingEnabled = true;
      lines.drawImage(picture, 0, 0, width, picture.height);
      const share = this.share.getContext('2d');
      share.imageSmoothingEnabled = false;
      share.globalCompositeOperation = 'copy';
      share.drawImage(this.lines, 0, 0, width, height);
      share.globalCompositeOperation = 'multiply';
      share.fillStyle = this.light;
      share.fillRect(0, 0, width, height);
      const shown = this.canvas.getContext('2d');
      shown.imageSmoothingEnabled = false;
      shown.globalCompositeOperation = 'copy';
      shown.drawImage(this.lines, 0, 0, width, height);
      shown.globalCompositeOperation = 'multiply';
      shown.drawImage(this.lines, 0, 0, width, height);
      shown.fillStyle = this.dark;
      shown.fillRect(0, 0, width, height);
      shown.globalCompositeOperation = 'lighter';
      shown.drawImage(this.share, 0, 0);
      shown.globalCompositeOperation = 'source-over';
    },
    black() {
      const shown = this.canvas.getContext('2d');
      shown.fillStyle = '#000';
      shown.fillRect(0, 0, this.canvas.width, this.canvas.height);
    },
  };
  crt.canvas.id = 'crt-screen';
  crt.canvas.hidden = true;
  canvas.after(crt.canvas);

  function setLook(look) {
    state.look = look;
    crt.canvas.hidden = look !== 'crt';
    canvas.hidden = look === 'crt';
    lookButton.textContent = look === 'crt' ? 'Sharp look' : 'CRT look';
    if (look === 'crt' && player && canvas.width > 0) crt.draw(canvas);
  }

  async function unpack(id) {
    const text = atob(document.getElementById(id).textContent.trim());
    const packed = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) packed[i] = text.charCodeAt(i);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // 4:3 whatever the image's own size, its height a whole multiple of 200 device pixels
  // where the window has room for one (the window's frames, from its table), otherwise as
  // large as fits.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const roomWidth = window.innerWidth * ratio;
    const roomHeight = window.innerHeight * ratio;
    const [across, down] = rules.monitorRatio;
    let height = 0;
    let width = 0;
    for (const [lines, linesWidth] of rules.integerFrames) {
      if (lines <= roomHeight && linesWidth <= roomWidth) [height, width] = [lines, linesWidth];
    }
    if (height === 0) {
      height = Math.floor(Math.min(roomHeight, roomWidth * down / across));
      width = Math.round(height * across / down);
    }
    state.shownWidth = width;
    state.shownHeight = height;
    for (const shown of [canvas, crt.canvas]) {
      shown.style.height = height / ratio + 'px';
      shown.style.width = width / ratio + 'px';
    }
    crt.size(width, height);
  }

  function draw() {
    const width = player._retrace_width();
    const height = player._retrace_height();
    if (width === 0) return;
    if (canvas.width !== width || canvas.height !== height || !imageData) {
      canvas.width = width;
      canvas.height = height;
      imageData = context.createImageData(width, height);
    }
    // The frame's 0x00RRGGBB words to the bytes R, G, B, 255 of the canvas's image data.
    const pixels = new Uint32Array(player.HEAPU8.buffer, player._retrace_pixels(), width * height);
    const words = new Uint32Array(imageData.data.buffer);
    for (let i = 0; i < pixels.length; ++i) {
      const pixel = pixels[i];
      words[i] = 0xFF000000 | (pixel & 0x00FF00) | (pixel >>> 16 & 0xFF) | (pixel & 0xFF) << 16;
    }
    let shown = {image: imageData, retrace: player._retrace_shown_retrace()};
    // With sound, the pictures wait for it while the show runs; the screen it leaves comes at once.
    if (music && music.started && state.running) shown = music.delayed(imageData, shown.retrace, performance.now());
    context.putImageData(shown.image, 0, 0);
    if (state.look === 'crt') crt.draw(canvas);
    state.shownRetrace = shown.retrace;
    if (state.firstPictureMs === null) state.firstPictureMs = performance.now();
    if (state.onFrameDrawn) state.onFrameDrawn();
  }

  // Whole hertz from the median gap between animation frames, and the pacing for that rate:
  // the same schedule as the window's, compiled into the player.
  function measureRefresh(now, gap) {
    if (gap > 0 && gap < rules.stallLimitMs) frameGaps.push(gap);
    if (frameGaps.length < framesMeasured) return;
    frameGaps.sort((a, b) => a - b);
    const hertz = Math.round(1000 / frameGaps[frameGaps.length >> 1]);
    frameGaps = [];
    if (hertz === state.refreshHertz) return;
    state.refreshHertz = hertz;
    choosePacing(now);
  }

  function choosePacing(now) {
    const multiple = player._retrace_set_refresh_rate(state.refreshHertz || 60, now - startMs,
                                                      state.blackFramesWanted ? 1 : 0);
    state.pacing = multiple > 0 ? 'exact x' + multiple : 'clock';
    state.blackFrames = player._retrace_black_frames() !== 0;
  }

  // Lets the run go on to the retrace the schedule shows at the animation frame of `now`,
  // then draws it.
  function advance(now) {
    const began = performance.now();
    const black = player._retrace_animation_frame(now - startMs) !== 0;
    const resume = player.resumeRun;
    player.resumeRun = null;
    if (resume) resume();
    if (black) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      if (state.look === 'crt') crt.black();
      if (state.onFrameDrawn) state.onFrameDrawn();
    } else {
      draw();
    }
    state.busyMs += performance.now() - began;
  }

  function frame(now) {
    // The stall rule (display/stall_rule.h): the page is late by what the gap holds beyond
    // one frame; later than the limit (a background tab, a stalled machine), the clock lets
    // that time go and the show goes on from where it stood.
    const gap = now - lastFrameMs;
    const lateness = gap - usualFrameMs;
    if (lateness > rules.stallLimitMs) startMs += lateness;
    lastFrameMs = now;
    measureRefresh(now, gap);
    advance(now);
    if (music && music.started) music.feed(player, startMs);
    if (player._retrace_run_end() !== 0) {
      end();
    } else if (music && !music.started && state.firstPictureMs !== null) {
      // The DOS prompt waits under the overlay for the gesture sound needs; the clock
      // starts again from its retrace once it came.
      startGesture().then(() => {
        const started = performance.now();
        startMs = started - player._retrace_pending_dot() / dotsPerMillisecond;
        lastFrameMs = started;
        music.restart(startMs);
        requestAnimationFrame(frame);
      });
    } else {
      requestAnimationFrame(frame);
    }
  }

  // The screen DOS left, as the monitor goes on showing it: the cursor and the blinking
  // characters change at their retraces by the same clock, until the show plays again.
  function showScreenLeft(now, shownPlayer) {
    if (player !== shownPlayer || state.running) return;
    if (player._retrace_take_final_image((now - startMs) * dotsPerMillisecond)) draw();
    requestAnimationFrame((next) => showScreenLeft(next, shownPlayer));
  }

  function end() {
    state.running = false;
    releaseHeldKeys();
    // The writes of the run's last moments: the driver keys every voice off as the show ends.
    if (music && music.started) music.feed(player, startMs);
    player._retrace_take_final_image((performance.now() - startMs) * dotsPerMillisecond);
    draw();
    requestAnimationFrame((next) => showScreenLeft(next, player));
    state.runEnd = player._retrace_run_end();
    state.exitCode = player._retrace_exit_code();
    if (state.runEnd === 3) message.textContent = 'The PC was rebooted (Ctrl-Alt-Del).';
    playAgainButton.hidden = false;
    playAgainButton.focus();
  }

  async function play(wasmBinary, image) {
    playAgainButton.hidden = true;
    message.textContent = '';
    imageData = null;
    Object.assign(state, {shownRetrace: 0, runEnd: 0, exitCode: 0, refreshHertz: 0, pacing: 'clock'});
    frameGaps = [];
    player = await createRetracePlayer({wasmBinary: wasmBinary});
    performance.mark('retrace-player-ready');
    player.HEAPU8.set(image, player._retrace_image_buffer(image.length));
    state.hasMusic = player._retrace_has_music() !== 0;
    if (state.hasMusic && !music) music = createRetraceMusic(unpack);
    // The run goes as far as its first retrace and waits there; the clock starts so that
    // this retrace is due at once.
    player._retrace_start(document.body.dataset.ansiSys === '1' ? 1 : 0);
    performance.mark('retrace-started');
    const now = performance.now();
    startMs = now - player._retrace_pending_dot() / dotsPerMillisecond;
    lastFrameMs = now;
    // Until the frames have been measured, a 60 Hz screen refreshing at this moment.
    choosePacing(now);
    if (music) music.restart(startMs);
    state.running = true;
    state.plays += 1;
    advance(now);
    if (player._retrace_run_end() !== 0) {
      end();
    } else {
      requestAnimationFrame(frame);
    }
  }

  // The first click or key on a page with music: it starts the sound and nothing else, the
  // key reaching neither the PC nor the page's own keys. Browsers take no Esc as a gesture
  // that may start sound, so Esc waits with the rest.
  function startGesture() {
    startOverlay.hidden = false;
    state.overlayShown = true;
    return new Promise((resolve) => {
      const go = (event) => {
        event.preventDefault();
        event.stopImmediatePropagation();
        if (event.type === 'keydown' && (event.code === 'Escape' || event.repeat)) return;
        window.removeEventListener('keydown', go, true);
        startOverlay.removeEventListener('pointerdown', go);
        startOverlay.hidden = true;
        // The click is kept from the page beneath, so it takes the keyboard's focus here, as a
        // click on the canvas of an embedded page does.
        if (event.type === 'pointerdown') window.focus();
        music.start().catch((error) => console.error(error));
        state.musicStarted = true;
        resolve();
      };
      window.addEventListener('keydown', go, true);
      startOverlay.addEventListener('pointerdown', go);
    });
  }

  // For the tests and the figures: the music's offset from the pictures, and the samples the
  // AudioWorklet makes from a sample of the show's clock on.
  state.musicOffsetMs = () => (music && music.started ? music.offsetMs() : Promise.resolve(null));
  state.musicReport = () => (music && music.started ? music.report() : Promise.resolve(null));
  state.recordMusic = (from, count) => music.record(from, count).then((recorded) => ({
    late: recorded.late, samples: Array.from(recorded.samples, (value) => Math.round(value * 32768)),
  }));

  function sendKey(event, pressed) {
    const key = setOneCodes[event.code];
    if (key === undefined || !state.running) return;
    event.preventDefault();
    if (event.repeat) return;  // the PC's keyboard repeats by itself
    if (pressed) {
      heldKeys.add(key);
    } else if (!heldKeys.delete(key)) {
      return;
    }
    player._retrace_key(key, pressed ? 1 : 0);
  }

  function releaseHeldKeys() {
    if (state.running) for (const key of heldKeys) player._retrace_key(key, 0);
    heldKeys.clear();
  }

  // `b` switches black frames on and off, and `c` the look.
  state.addPageKey('KeyC', () => setLook(state.look === 'crt' ? 'sharp' : 'crt'));
  state.addPageKey('KeyB', () => {
    if (!state.running) return;
    state.blackFramesWanted = !state.blackFramesWanted;
    choosePacing(performance.now());
  });

  window.addEventListener('keydown', (event) => {
    const action = pageKeyAction(event);
    if (action) {
      event.preventDefault();
      if (!event.repeat) action();
      return;
    }
    sendKey(event, true);
  });
  window.addEventListener('keyup', (event) => {
    if (!pageKeyAction(event)) sendKey(event, false);
  });
  window.addEventListener('blur', releaseHeldKeys);
  window.addEventListener('resize', layout);
  lookButton.addEventListener('click', () => {
    setLook(state.look === 'crt' ? 'sharp' : 'crt');
    lookButton.blur();
  });

  layout();
  Promise.all([unpack('player-wasm'), unpack('show-image')]).then(([wasmBinary, image]) => {
    performance.mark('retrace-unpacked');
    playAgainButton.addEventListener('click', () => play(wasmBinary, image));
    return play(wasmBinary, image);
  }).catch((error) => {
    message.textContent = 'This page cannot play the show: ' + error;
    console.error(error);
  });
})();
