// The browser build's start-up, run before the game's main(): the save folder is mounted from
// IndexedDB and filled before the game reads its settings, and copies go back after saves.
Module["preRun"] = Module["preRun"] || [];
// The backend this page's operator names, over the build's settings, as the desktop's
// environment does: a page with <meta name="backend-settings" content="backend.json"> reads
// that file of its own site ({"url", "appId", "restKey"}) before the game starts. Without the
// tag the build's settings hold, and nothing is asked for.
Module["preRun"].push(function () {
  var tag = typeof document !== "undefined" && document.querySelector('meta[name="backend-settings"]');
  if (!tag || typeof fetch !== "function") return;
  var file;
  try {
    file = new URL(tag.getAttribute("content") || "", location.href);
  } catch (e) {
    return;
  }
  // Only from the page's own site: the settings say where the player's account goes.
  if (file.origin !== location.origin) {
    console.log("backend: the page's backend settings are not on its own site; ignored");
    return;
  }
  addRunDependency("backend-settings");
  fetch(file.href, { cache: "no-store", credentials: "same-origin" })
    .then(function (r) {
      return r.ok ? r.json() : null;
    })
    .then(function (settings) {
      if (settings && typeof settings === "object") Module["backendSettings"] = settings;
      else console.log("backend: the page's backend settings could not be read");
    })
    .catch(function () {
      console.log("backend: the page's backend settings could not be read");
    })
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
