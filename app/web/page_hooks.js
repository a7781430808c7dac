// A small read-only window onto the running game, for tests and for the curious:
//   gorlax.state()        the last frame as one trace line (frame, scene, globals, entities, ...)
//   gorlax.firstFrameMs   milliseconds from navigation to the first drawn frame
//   gorlax.framesDrawn    frames drawn so far
//   gorlax.stored()       how many times the save folder has been copied to IndexedDB
//   gorlax.audio()        the sound's state: "suspended" until the first tap, then "running";
//                         "none" where the browser has no sound
//   gorlax.audioNode()    what plays it: "AudioWorklet", "ScriptProcessor", or "none" yet
//   gorlax.memory()       the wasm memory's size, how far the heap has grown, what is allocated
// The page's own part (the log, the messages and notes, the screen lock) is gorlaxPage.
window["gorlax"] = Object.freeze({
  state: function () {
    if (!runtimeInitialized) return null;
    var line = Module["ccall"]("gorlax_state_json", "string", [], []);
    return line ? JSON.parse(line) : null;
  },
  get firstFrameMs() {
    return Module["gorlaxFirstFrameMs"];
  },
  get framesDrawn() {
    return Module["gorlaxFramesDrawn"] || 0;
  },
  stored: function () {
    return Module["saveFolderStored"];
  },
  audio: function () {
    return Module["webAudio"].state();
  },
  audioNode: function () {
    return Module["webAudio"].kind();
  },
  memory: function () {
    if (!runtimeInitialized) return null;
    return JSON.parse(Module["ccall"]("gorlax_memory_json", "string", [], []));
  },
});
