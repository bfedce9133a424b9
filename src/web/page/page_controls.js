// The page's controls beyond the picture's own: sound on and off (`m`), fullscreen (`f`),
// recording a video (`r`), touch, and the page embedded in an iframe with the canvas alone.
// They reach the show only through retracePage (page_ui.js).
'use strict';
(function () {
  const state = window.retracePage;
  const canvas = document.getElementById('screen');
  const controls = document.getElementById('controls');
  const muteButton = document.getElementById('mute');
  const fullscreenButton = document.getElementById('fullscreen');
  const recordButton = document.getElementById('record');
  const hint = document.getElementById('hint');
  const hasMusic = document.body.dataset.music === '1';

  // A button does what its key does, and gives the focus back so that the next Space or
  // Enter reaches the PC rather than the button.
  function bindButton(button, code, action) {
    state.addPageKey(code, action);
    button.addEventListener('click', () => {
      action();
      button.blur();
    });
  }

  // --- Embedding: `?embed` in the address, or a page exported with --embed. The canvas
  // alone fills the iframe by layout()'s rule; a click on it takes the keyboard's focus
  // (the parent page holds it until then), and after the show's end plays it again.
  state.embed = document.body.dataset.embed === '1' || new URLSearchParams(location.search).has('embed');
  if (state.embed) {
    controls.hidden = true;
    for (const shown of document.querySelectorAll('canvas')) {
      shown.addEventListener('click', () => {
        window.focus();
        if (!state.running && state.plays > 0) document.getElementById('play-again').click();
      });
    }
  }

  // --- Sound. The part of the page that makes the show's sound follows this switch:
  //   retracePageSound.hasMusic        the show carries a tune (the mute button shows only then)
  //   retracePageSound.muted           the listener asked for silence; remembered across visits
  //   retracePageSound.setMuted(bool)  what the button and `m` call
  //   retracePageSound.addEventListener('change', (event) => event.detail.muted)
  //   retracePageSound.addRecordedAudio(track)  a MediaStreamTrack of what is heard (for
  //                                    instance from a MediaStreamAudioDestinationNode), which
  //                                    every recording started after it carries beside the picture
  const mutedKey = 'retrace.muted';
  function storedMuted() {
    try {
      return localStorage.getItem(mutedKey) === '1';
    } catch (error) {
      return false;  // storage refused (a private window, a sandboxed frame): sound on
    }
  }
  const sound = window.retracePageSound = new EventTarget();
  const recordedAudio = [];
  Object.assign(sound, {
    hasMusic,
    muted: storedMuted(),
    setMuted(muted) {
      sound.muted = !!muted;
      try {
        localStorage.setItem(mutedKey, sound.muted ? '1' : '0');
      } catch (error) {
        // kept for this visit only
      }
      showMuted();
      sound.dispatchEvent(new CustomEvent('change', {detail: {muted: sound.muted}}));
    },
    addRecordedAudio(track) {
      recordedAudio.push(track);
    },
  });
  function showMuted() {
    muteButton.textContent = sound.muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', sound.muted ? 'true' : 'false');
  }
  showMuted();
  // Without music, `m` stays the PC's.
  if (hasMusic) {
    muteButton.hidden = false;
    bindButton(muteButton, 'KeyM', () => sound.setMuted(!sound.muted));
  }

  // --- Fullscreen. Where the browser has no Fullscreen API (Safari on the iPhone), the page
  // covers the viewport by CSS instead; layout() fits the picture to it on the resize.
  state.fullscreen = 'off';  // 'api' or 'css' while on
  function setCssFullscreen(on) {
    document.documentElement.classList.toggle('css-fullscreen', on);
    state.fullscreen = on ? 'css' : 'off';
    fullscreenButton.textContent = on ? 'Leave fullscreen' : 'Fullscreen';
    window.scrollTo(0, 0);
    window.dispatchEvent(new Event('resize'));
  }
  function toggleFullscreen() {
    if (state.fullscreen === 'css') {
      setCssFullscreen(false);
    } else if (!document.fullscreenEnabled || !document.documentElement.requestFullscreen) {
      setCssFullscreen(true);
    } else if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    state.fullscreen = document.fullscreenElement ? 'api' : 'off';
  });
  bindButton(fullscreenButton, 'KeyF', toggleFullscreen);

  // --- Touch. The show's keys are the PC's, so a tap does nothing to it; a press held for
  // two seconds ends it as Esc would. The hint says so at each touch, and fades.
  const longPressMs = 2000;
  const longPressSlackPx = 24;  // a finger drifts this far and still holds
  let press = null;
  let hintTimer = 0;
  function showHint(text, forMs) {
    hint.textContent = text;
    hint.classList.add('shown');
    clearTimeout(hintTimer);
    hintTimer = setTimeout(() => hint.classList.remove('shown'), forMs);
  }
  function endPress() {
    if (!press) return;
    clearTimeout(press.timer);
    press = null;
  }
  function onTouchStart(event) {
    event.preventDefault();  // no mouse events, zoom or menu from it
    endPress();
    if (!state.running || event.touches.length !== 1) return;
    const touch = event.touches[0];
    showHint('Hold for two seconds to end the show', longPressMs + 1500);
    press = {
      x: touch.clientX,
      y: touch.clientY,
      timer: setTimeout(() => {
        press = null;
        showHint('Ending the show (Esc)', 1500);
        state.longPresses = (state.longPresses || 0) + 1;
        state.pressPcKey('Escape');
      }, longPressMs),
    };
  }
  function onTouchMove(event) {
    if (!press) return;
    const touch = event.touches[0];
    if (Math.hypot(touch.clientX - press.x, touch.clientY - press.y) > longPressSlackPx) endPress();
  }
  for (const shown of document.querySelectorAll('canvas')) {
    shown.addEventListener('touchstart', onTouchStart, {passive: false});
    shown.addEventListener('touchmove', onTouchMove, {passive: true});
    shown.addEventListener('touchend', endPress);
    shown.addEventListener('touchcancel', endPress);
    shown.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // --- Recording: the picture as shown, at the size shown when the recording starts, with
  // the sound's tracks (addRecordedAudio), as WebM through MediaRecorder. The finished file
  // is offered as a link beside the buttons. retracePage.recording tells the tests what was
  // made: {ms, bytes, url, mimeType}.
  state.recording = null;
  let stopRecording = null;
  let download = null;
  function recordingType(withAudio) {
    const types = withAudio ? ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm']
                            : ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];
    return types.find((type) => MediaRecorder.isTypeSupported(type)) || '';
  }
  // Starts a recording and returns what stops it; the length is the time between the two
  // calls, which the file's last frame ends at.
  function startRecording() {
    const target = document.createElement('canvas');
    target.width = state.shownWidth || canvas.width;
    target.height = state.shownHeight || canvas.height;
    const drawing = target.getContext('2d', {alpha: false});
    drawing.imageSmoothingEnabled = false;
    const copyPicture = () => drawing.drawImage(state.shownCanvas(), 0, 0, target.width, target.height);
    copyPicture();
    const stream = target.captureStream();
    const audio = recordedAudio.filter((track) => track.readyState === 'live');
    for (const track of audio) stream.addTrack(track);
    const mimeType = recordingType(audio.length > 0);
    const chunks = [];
    const made = new MediaRecorder(stream, mimeType ? {mimeType} : {});
    const startedMs = performance.now();
    let ms = 0;
    made.ondataavailable = (event) => {
      if (event.data.size > 0) chunks.push(event.data);
    };
    made.onstop = () => {
      for (const track of stream.getVideoTracks()) track.stop();
      offer(new Blob(chunks, {type: made.mimeType || 'video/webm'}), ms);
    };
    state.onFrameDrawn = copyPicture;
    made.start(1000);
    recordButton.textContent = 'Stop recording';
    return () => {
      ms = performance.now() - startedMs;
      state.onFrameDrawn = null;
      recordButton.textContent = 'Record';
      made.stop();
    };
  }
  function offer(blob, ms) {
    if (download) {
      URL.revokeObjectURL(download.href);
      download.remove();
    }
    download = document.createElement('a');
    download.id = 'recording';
    download.href = URL.createObjectURL(blob);
    download.download = (document.title.replace(/^retrace: /, '').replace(/[^\w.-]+/g, '-') || 'show') + '.webm';
    download.textContent = `Save recording (${(ms / 1000).toFixed(1)} s)`;
    controls.prepend(download);
    state.recording = {ms, bytes: blob.size, url: download.href, mimeType: blob.type};
  }
  // An embedded page has nowhere to offer the file, and MediaRecorder may be missing.
  if (state.embed || typeof MediaRecorder === 'undefined' || !canvas.captureStream) {
    recordButton.hidden = true;
  } else {
    bindButton(recordButton, 'KeyR', () => {
      if (stopRecording) {
        stopRecording();
        stopRecording = null;
      } else {
        stopRecording = startRecording();
      }
    });
  }
})();
