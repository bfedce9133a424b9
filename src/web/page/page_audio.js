// The show's music on the page: an AudioContext at 48 kHz whose AudioWorklet
// (page_audio_worklet.js) runs the project's OPL2 synthesizer on the card's writes of the
// run, and the pictures held back to the sound. page_ui.js makes one with
// createRetraceMusic when the show has a tune and starts it at the visitor's first click or
// key, since browsers allow sound only after a gesture.
//
// The page's run makes the writes of a retrace when an animation frame lets it reach that
// retrace, so their samples can be made no sooner; and the audio thread makes its samples
// the output's latency before they are heard. So the sound is heard `trailMs` behind the
// show's clock, that latency and time for the writes of the next animation frames to reach
// the audio thread, and the pictures are shown as far behind, so that the two meet.
'use strict';
// The page's sound switch (retracePageSound, page_controls.js) mutes what is heard, and the
// recorder takes it as a track of its own: both after the worklet, so the chip's samples and
// the test hooks that read them stay as they are.
function followSoundSwitch(context) {
  const volume = context.createGain();
  const sound = window.retracePageSound;
  if (!sound) return volume;
  const follow = () => volume.gain.setValueAtTime(sound.muted ? 0 : 1, context.currentTime);
  follow();
  sound.addEventListener('change', follow);
  // What is heard, for the tests: 0 muted, 1 not.
  sound.heardVolume = () => volume.gain.value;
  const recorded = context.createMediaStreamDestination();
  volume.connect(recorded);
  for (const track of recorded.stream.getAudioTracks()) sound.addRecordedAudio(track);
  return volume;
}

function createRetraceMusic(unpack) {
  const sampleRate = 48000;
  // Two animation frames at 60 Hz and a render quantum beyond the output's latency.
  const marginMs = 36;
  let trailMs = marginMs;
  const dotsPerMillisecond = 25175;
  const dotsPerRetrace = 359200;
  // Enough pictures for trailMs at the fastest screens' animation frames.
  const heldPictures = 12;

  let context = null;
  let node = null;
  let startMs = 0;
  const pictures = [];
  let newestPicture = -1;
  let reported = {position: 0, late: 0, jumps: 0};
  const waiting = {recorded: null};

  const music = {
    started: false,
    trailMs: () => trailMs,
    // The visitor's gesture: the context is made and resumed within it, as browsers require.
    start() {
      context = new AudioContext({sampleRate, latencyHint: 'interactive'});
      const resumed = context.resume();
      // A page opened from file:// has no origin, and a blob: URL of its own is refused as
      // a local resource; a data: URL is not.
      const source = document.getElementById('audio-worklet').textContent;
      const url = 'data:text/javascript;charset=utf-8,' + encodeURIComponent(source);
      music.ready = Promise.all([unpack('synth-wasm'), context.audioWorklet.addModule(url), resumed])
          .then(([synth]) => {
            node = new AudioWorkletNode(context, 'retrace-music',
                                        {numberOfInputs: 0, outputChannelCount: [2], processorOptions: {synth}});
            node.port.onmessage = (event) => received(event.data);
            node.connect(followSoundSwitch(context)).connect(context.destination);
          });
      music.started = true;
      return music.ready;
    },
    // A new run: the chip and its queue start again from sample 0 of the new clock.
    restart(clockStartMs) {
      startMs = clockStartMs;
      pictures.length = 0;
      newestPicture = -1;
      if (node) node.port.postMessage({type: 'reset'});
    },
    // After each animation frame: the run's new writes and how far it has gone, and where
    // the show's clock stands against the audio's frames now.
    feed(player, clockStartMs) {
      startMs = clockStartMs;
      if (!node) return;
      const count = player._retrace_opl_write_count();
      const writes = new Uint32Array(player.HEAPU8.buffer, player._retrace_opl_writes(), count * 2).slice();
      player._retrace_opl_writes_taken();
      const message = {type: 'writes', writes, horizon: player._retrace_music_horizon()};
      // The output's latency is known once the context runs, and may change with the device.
      if (context.state === 'running') {
        const latencyMs = ((context.outputLatency || 0) + (context.baseLatency || 0)) * 1000;
        trailMs = Math.max(trailMs, Math.ceil(latencyMs + marginMs));
      }
      const frame = audibleFrame();
      if (frame !== null) message.offset = Math.round(showSampleAt(performance.now()) - frame);
      node.port.postMessage(message, [writes.buffer]);
    },
    // The sample of the show's clock the visitor hears now, against the one the clock is at
    // less the trail: positive when the sound is late (milliseconds).
    async offsetMs() {
      const report = await ask('report');
      const now = performance.now();
      const frame = context ? audibleFrame() : null;
      if (frame === null) return null;
      // The worklet's samples keep the distance from its frames it had at the report.
      const heard = frame + report.position - report.frame;
      return (showSampleAt(now) - heard) * 1000 / sampleRate;
    },
    report: () => ask('report'),
    // For the tests: the samples the chip makes from show sample `from` on.
    record(from, count) {
      return new Promise((resolve) => {
        waiting.recorded = resolve;
        node.port.postMessage({type: 'record', from, count});
      });
    },
    // The picture to show for the retrace just drawn into `imageData`: the newest one at
    // least trailMs old, kept in a ring of copies.
    delayed(imageData, retrace, now) {
      if (retrace !== newestPicture) {
        let slot = pictures.length < heldPictures ? null : pictures.shift();
        if (!slot || slot.image.width !== imageData.width || slot.image.height !== imageData.height)
          slot = {image: new ImageData(imageData.width, imageData.height), retrace: 0};
        slot.image.data.set(imageData.data);
        slot.retrace = retrace;
        pictures.push(slot);
        newestPicture = retrace;
      }
      const due = (now - startMs - trailMs) * dotsPerMillisecond / dotsPerRetrace + 1;
      let chosen = pictures[0];
      for (const picture of pictures) if (picture.retrace <= due) chosen = picture;
      return chosen;
    },
  };

  function showSampleAt(now) {
    return (now - startMs - trailMs) * sampleRate / 1000;
  }

  // The audio frame the visitor hears now, by the context's own timestamp where it has one.
  function audibleFrame() {
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0)
      return (stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000) * sampleRate;
    if (context.state !== 'running') return null;
    return context.currentTime * sampleRate - ((context.outputLatency || 0) + (context.baseLatency || 0)) * sampleRate;
  }

  const asked = [];
  function ask(type) {
    return new Promise((resolve) => {
      if (!node) {
        resolve(reported);
        return;
      }
      asked.push(resolve);
      node.port.postMessage({type});
    });
  }

  function received(message) {
    if (message.type === 'report') {
      reported = Object.assign(message, {at: performance.now()});
      // The frame the report was made at is the one the worklet was rendering then.
      for (const resolve of asked.splice(0)) resolve(reported);
    } else if (message.type === 'recorded' && waiting.recorded) {
      waiting.recorded(message);
      waiting.recorded = null;
    }
  }

  return music;
}
