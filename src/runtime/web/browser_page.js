// The browser build's start-up, run before the game's main(): the save folder is mounted from
// IndexedDB and filled before the game reads its settings, and copies go back after saves.
Module["preRun"] = Module["preRun"] || [];
// The backend this page's operator names in backend.json beside it ({"url", "appId",
// "restKey"}), over the build's settings, as the desktop's environment does; none: the build's.
Module["preRun"].push(function () {
  if (typeof fetch !== "function") return;
  addRunDependency("backend-settings");
  fetch("backend.json", { cache: "no-store", credentials: "same-origin" })
    .then(function (r) {
      return r.ok ? r.json() : null;
    })
    .then(function (settings) {
      if (settings && typeof settings === "object") Module["backendSettings"] = settings;
    })
    .catch(function () {})
    .then(function () {
      removeRunDependency("backend-settings");
    });
});
Module["preRun"].push(function () {
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  addRunDependency("save-folder");
  FS.syncfs(true, function (err) {
    if (err) console.log("saves: could not be read back from IndexedDB: " + err);
    removeRunDependency("save-folder");
  });
});

(function () {
  var busy = false;
  var again = false;
  // Completed copies to IndexedDB, for the page's test hook.
  Module["saveFolderStored"] = 0;
  // A copy asked for while one is under way runs once that one is done.
  Module["storeSaveFolder"] = function store() {
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.log("saves: could not be kept in IndexedDB: " + err);
      else Module["saveFolderStored"]++;
      if (again) {
        again = false;
        store();
      }
    });
  };
})();
