// The show's music in the page's audio thread: the project's OPL2 synthesizer (its own
// WebAssembly module, synth_module.cpp) plays the card's writes at their samples of the
// show's clock. The page (page_audio.js) posts the writes as the run makes them, how far
// the run has gone, and where the show's clock stands against the audio's frames.
//
// position is the next sample of the show's clock (48 kHz from the run's dot 0) the chip
// makes. It follows the page's clock: `offset` maps the audio's frames to the show's
// samples, and the processor makes one sample more or one fewer in a render now and then
// until it is there, so the pitch never wavers audibly. More than 20 ms away (a background
// tab come back), it goes there at once: behind, the samples between are made and dropped;
// ahead, it falls silent until the clock is there. The chip never runs
// more than a tenth of a second past the run, so a page that stops leaves silence, not a
// note held on.
'use strict';

const sampleRate48k = 48000;
// Further apart than this (20 ms), the position jumps instead of creeping.
const jumpSamples = 960;
// How far the chip may run past the run's last sample before it waits.
const runAheadSamples = 4800;
// At most one sample made or dropped every this many frames while creeping: 0.4 %, 7 cents.
const creepFrames = 256;

class RetraceMusicProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.synth);
    this.synth = new WebAssembly.Instance(module, {}).exports;
    if (this.synth._initialize) this.synth._initialize();
    // The module's memory never grows, so one view of it serves every render.
    this.heap = new Float32Array(this.synth.memory.buffer);
    this.reset();
    this.port.onmessage = (event) => this.receive(event.data);
  }

  reset() {
    this.synth.synth_reset();
    // Pairs of (sample, index << 8 | value), oldest first.
    this.writes = [];
    this.nextWrite = 0;
    this.position = 0;
    this.horizon = 0;
    this.offset = null;
    this.settling = false;
    this.sinceCreep = 0;
    this.late = 0;
    this.jumps = 0;
    // Frames left silent because the run had not come so far.
    this.starved = 0;
    this.last = 0;
    this.record = null;
  }

  receive(message) {
    if (message.type === 'reset') {
      this.reset();
    } else if (message.type === 'writes') {
      const words = message.writes;
      for (let i = 0; i < words.length; ++i) this.writes.push(words[i]);
      this.horizon = message.horizon;
      if (message.offset !== undefined) this.offset = message.offset;
    } else if (message.type === 'record') {
      // The samples from show sample `from` on, `count` of them, as the chip made them.
      this.record = {from: message.from, samples: new Float32Array(message.count), filled: 0, lateBefore: this.late};
    } else if (message.type === 'report') {
      this.port.postMessage({type: 'report', position: this.position, frame: currentFrame, late: this.late,
                             jumps: this.jumps, starved: this.starved, horizon: this.horizon, offset: this.offset});
    }
  }

  // The writes due at or before `sample`, in order; one that came late (its sample made
  // already) is taken now rather than lost.
  takeWrites(sample) {
    while (this.nextWrite < this.writes.length && this.writes[this.nextWrite] <= sample) {
      if (this.writes[this.nextWrite] < sample) this.late += 1;
      const both = this.writes[this.nextWrite + 1];
      this.synth.synth_write(both >> 8, both & 0xFF);
      this.nextWrite += 2;
    }
    if (this.nextWrite > 4096) {
      this.writes.splice(0, this.nextWrite);
      this.nextWrite = 0;
    }
  }

  // One sample of the show's clock from the chip.
  makeSample() {
    this.takeWrites(this.position);
    const sample = this.heap[this.synth.synth_render(1) >> 2];
    const record = this.record;
    if (record && this.position >= record.from && record.filled < record.samples.length) {
      record.samples[this.position - record.from] = sample;
      record.filled = this.position - record.from + 1;
      if (record.filled === record.samples.length) {
        this.port.postMessage({type: 'recorded', from: record.from, samples: record.samples,
                               late: this.late - record.lateBefore});
        this.record = null;
      }
    }
    this.position += 1;
    return sample;
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const frames = output[0].length;
    if (this.offset === null) return true;
    const wanted = currentFrame + this.offset;
    let error = wanted - this.position;
    if (Math.abs(error) > jumpSamples) this.settling = true;
    let held = 0;
    if (this.settling && error > 0) {
      // Behind: the missed samples are made and dropped, their writes taken in order.
      const target = Math.min(wanted, this.horizon);
      while (this.position < target) this.makeSample();
      this.jumps += 1;
      this.settling = false;
      error = 0;
    } else if (this.settling) {
      // Ahead, as after a pause of the page's clock: silence until the clock is here.
      held = Math.min(frames, -error);
      error += held;
      if (error === 0) this.settling = false;
      this.jumps += held === frames ? 0 : 1;
    }
    this.sinceCreep += frames;
    const creep = this.sinceCreep >= creepFrames && Math.abs(error) >= 1 ? Math.sign(error) : 0;
    if (creep !== 0) this.sinceCreep = 0;
    const channel = output[0];
    channel.fill(0, 0, held);
    for (let i = held; i < frames; ++i) {
      if (this.position > this.horizon + runAheadSamples) {
        channel[i] = 0;
        this.starved += 1;
        continue;
      }
      if (creep < 0 && i === held) {
        channel[i] = this.last;  // one frame held: the chip falls one sample back
        continue;
      }
      if (creep > 0 && i === held) this.makeSample();  // one sample dropped
      this.last = this.makeSample();
      channel[i] = this.last;
    }
    for (let c = 1; c < output.length; ++c) output[c].set(channel);
    return true;
  }
}

registerProcessor('retrace-music', RetraceMusicProcessor);
