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
// The synthesizer's buffer (synth_module.cpp).
const renderLimit = 1024;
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
      this.record = {from: message.from, samples: new Float32Array(message.count), lateBefore: this.late};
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

  // The next `count` samples of the show's clock from the chip, into `channel` from `at`
  // (or dropped, without a channel), in runs from one write's sample to the next.
  makeSamples(channel, at, count) {
    while (count > 0) {
      this.takeWrites(this.position);
      let run = Math.min(count, renderLimit);
      if (this.nextWrite < this.writes.length)
        run = Math.min(run, Math.max(1, this.writes[this.nextWrite] - this.position));
      const first = this.synth.synth_render(run) >> 2;
      const made = this.heap.subarray(first, first + run);
      if (channel) channel.set(made, at);
      this.keep(made);
      this.last = made[run - 1];
      this.position += run;
      at += run;
      count -= run;
    }
  }

  // The samples a test asked for, as they are made.
  keep(made) {
    const record = this.record;
    if (!record) return;
    const start = Math.max(this.position, record.from);
    const end = Math.min(this.position + made.length, record.from + record.samples.length);
    if (start >= end) return;
    record.samples.set(made.subarray(start - this.position, end - this.position), start - record.from);
    if (end === record.from + record.samples.length) {
      this.port.postMessage({type: 'recorded', from: record.from, samples: record.samples,
                             late: this.late - record.lateBefore});
      this.record = null;
    }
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
      if (target > this.position) this.makeSamples(null, 0, target - this.position);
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
    let at = held;
    if (creep < 0 && at < frames) channel[at++] = this.last;  // one frame held: the chip falls a sample back
    if (creep > 0) this.makeSamples(null, 0, 1);  // one sample dropped
    // The chip goes no further than runAheadSamples past the run; the rest is silence.
    const room = Math.max(0, this.horizon + runAheadSamples + 1 - this.position);
    const made = Math.min(frames - at, room);
    this.makeSamples(channel, at, made);
    if (at + made < frames) {
      channel.fill(0, at + made);
      this.starved += frames - at - made;
    }
    for (let c = 1; c < output.length; ++c) output[c].set(channel);
    return true;
  }
}

registerProcessor('retrace-music', RetraceMusicProcessor);
