// The page's sound output (web_audio.h): the game mixes on the page's thread, a little ahead,
// and hands the samples over; an AudioWorklet plays them on the browser's audio thread, so a
// slow frame of the page does not stutter the sound. Where the browser has no AudioWorklet
// (an old one, or a page that is not a secure context) the deprecated ScriptProcessorNode
// plays the same queue instead.
Module["webAudio"] = (function () {
  // The worklet's own code, sent to it as a module of its own: a queue of chunks played in
  // order, silence when it runs dry, and now and then word of how much it has played.
  function processor() {
    class GorlaxOut extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.chunks = [];
        this.at = 0; // read position in chunks[0], in source samples (fractional)
        this.step = options.processorOptions.step; // source samples per output sample
        this.played = 0; // source samples played
        this.sinceReport = 0;
        this.port.onmessage = (e) => {
          if (e.data === "flush") {
            this.chunks = [];
            this.at = 0;
          } else {
            this.chunks.push(e.data);
          }
        };
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        for (let i = 0; i < out.length; i++) {
          let chunk = this.chunks[0];
          while (chunk && this.at >= chunk.length) {
            this.at -= chunk.length;
            this.chunks.shift();
            chunk = this.chunks[0];
          }
          if (!chunk) {
            out.fill(0, i);
            break;
          }
          out[i] = chunk[Math.floor(this.at)];
          this.at += this.step;
          this.played += this.step;
        }
        for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
        this.sinceReport += out.length;
        if (this.sinceReport >= 1024) {
          this.sinceReport = 0;
          this.port.postMessage({ played: this.played, time: currentTime });
        }
        return true;
      }
    }
    registerProcessor("gorlax-out", GorlaxOut);
  }

  var RATE = 44100;
  var ctx = null, node = null, kind = "none", failed = false;
  var posted = 0; // source samples handed over
  var report = { played: 0, time: 0 };
  var fallbackQueue = [], fallbackAt = 0;
  var pendingResume = false;

  function page() {
    return Module["webPage"];
  }

  function unavailable(why) {
    failed = true;
    if (page()) {
      page().log("audio: no sound: " + why);
      page().notice("sound", "Sound is not available in this browser.");
    }
  }

  function connectScriptProcessor() {
    var step = RATE / ctx.sampleRate;
    node = ctx.createScriptProcessor(1024, 0, 1);
    node.onaudioprocess = function (e) {
      var out = e.outputBuffer.getChannelData(0);
      for (var i = 0; i < out.length; i++) {
        var chunk = fallbackQueue[0];
        while (chunk && fallbackAt >= chunk.length) {
          fallbackAt -= chunk.length;
          fallbackQueue.shift();
          chunk = fallbackQueue[0];
        }
        if (!chunk) {
          out.fill(0, i);
          break;
        }
        out[i] = chunk[Math.floor(fallbackAt)];
        fallbackAt += step;
        report.played += step;
      }
      report.time = ctx.currentTime;
    };
    node.connect(ctx.destination);
    kind = "ScriptProcessor";
  }

  // Creates the output, suspended until the player touches the page (browsers hold sound back
  // until then): the page calls this once its first frame is up.
  function create() {
    if (ctx || failed) return;
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return unavailable("this browser has no Web Audio");
    try {
      try {
        ctx = new AC({ sampleRate: RATE, latencyHint: "interactive" });
      } catch (e) {
        // Some browsers play only at the device's own rate; the output resamples.
        ctx = new AC({ latencyHint: "interactive" });
      }
    } catch (e) {
      return unavailable(String(e && e.message || e));
    }
    var step = RATE / ctx.sampleRate;
    if (ctx.audioWorklet && window.AudioWorkletNode) {
      var url = URL.createObjectURL(new Blob(["(" + processor.toString() + ")();"], { type: "text/javascript" }));
      ctx.audioWorklet.addModule(url).then(function () {
        URL.revokeObjectURL(url);
        node = new AudioWorkletNode(ctx, "gorlax-out", {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { step: step },
        });
        node.port.onmessage = function (e) { report = e.data; };
        node.connect(ctx.destination);
        kind = "AudioWorklet";
      }, function (err) {
        URL.revokeObjectURL(url);
        if (page()) page().log("audio: no AudioWorklet (" + err + "), playing through a ScriptProcessorNode");
        connectScriptProcessor();
      });
    } else {
      connectScriptProcessor();
    }
    var resume = function () {
      if (ctx.state === "suspended" && !pendingResume) {
        pendingResume = true;
        ctx.resume().then(function () { pendingResume = false; }, function () { pendingResume = false; });
      }
    };
    ["pointerdown", "touchend", "keydown", "mousedown"].forEach(function (type) {
      document.addEventListener(type, resume, { capture: true, passive: true });
    });
  }

  return {
    create: create,
    // "none" without Web Audio; "suspended" until the first touch; "running" after.
    state: function () {
      if (failed) return "none";
      if (!ctx) return window.AudioContext || window.webkitAudioContext ? "suspended" : "none";
      return ctx.state;
    },
    kind: function () { return kind; },
    // Whether samples are being played, so the game's sounds move with the device's clock.
    running: function () { return !!(ctx && node && ctx.state === "running"); },
    // Whether the game's sounds should move on simulated time instead: no device will come.
    absent: function () { return failed; },
    // Source samples handed over and not yet played.
    queued: function () {
      if (!ctx) return 0;
      var played = report.played;
      if (kind === "AudioWorklet") played += Math.max(0, ctx.currentTime - report.time) * RATE;
      return Math.max(0, posted - played);
    },
    // Hands over `n` samples at `ptr` in the wasm memory.
    post: function (ptr, n) {
      if (!node) return;
      var chunk = HEAPF32.slice(ptr >> 2, (ptr >> 2) + n);
      posted += n;
      if (kind === "AudioWorklet") node.port.postMessage(chunk, [chunk.buffer]);
      else fallbackQueue.push(chunk);
    },
    pause: function (paused) {
      if (!ctx) return;
      if (paused) ctx.suspend().catch(function () {});
      else ctx.resume().catch(function () {});
    },
  };
})();
