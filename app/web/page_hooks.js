// A small read-only window onto the running game, for tests and for the curious:
//   gorlax.state()       the last frame as one trace line (frame, scene, globals, entities, ...)
//   gorlax.firstFrameMs  milliseconds from navigation to the first drawn frame
//   gorlax.stored()      how many times the settings have been copied to IndexedDB
//   gorlax.audio()       the sound's state: "suspended" until the first tap, then "running"
window["gorlax"] = Object.freeze({
  state: function () {
    if (!runtimeInitialized) return null;
    var line = Module["ccall"]("gorlax_state_json", "string", [], []);
    return line ? JSON.parse(line) : null;
  },
  get firstFrameMs() {
    return Module["gorlaxFirstFrameMs"];
  },
  stored: function () {
    return Module["saveFolderStored"];
  },
  audio: function () {
    var sdl = Module["SDL2"];
    return sdl && sdl.audioContext ? sdl.audioContext.state : "none";
  },
});
