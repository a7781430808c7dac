// The browser build's save folder: /save in the game's memory file system, kept in IndexedDB.
// Before the game's main() it is filled from the database; after every save the game asks for
// a copy back (Module.storeSaveFolder). The database is the one the first browser builds kept
// through Emscripten's IDBFS, in the same layout (database "/save", store "FILE_DATA", one
// record per file by its path), so statistics kept then are read now.
//
// A browser may have no IndexedDB, refuse it (null, a SecurityError), fail to open it, never
// answer, or refuse writes (QuotaExceededError): the game plays on all the same, and the page
// says once that statistics cannot be kept in this browser. While the database could not be
// read, nothing is written to it, so what it holds is never replaced by a fresh game's defaults.
(function () {
  var DB = "/save", STORE = "FILE_DATA", VERSION = 21, DIR = "/save";
  // A database that has not answered by then is taken as refused.
  var OPEN_TIMEOUT_MS = 4000;
  var page = function () { return Module["webPage"]; };
  var db = null;
  var usable = false;

  function say(what) {
    var p = page();
    if (p) {
      p.log("saves: " + what);
      p.notice("storage", "Statistics cannot be kept in this browser.");
    }
  }

  // The database, or null with the reason, never an exception.
  function open(done) {
    var finished = false;
    function finish(result, why) {
      if (finished) {
        if (result) result.close();
        return;
      }
      finished = true;
      clearTimeout(timer);
      done(result, why);
    }
    var timer = setTimeout(function () { finish(null, "IndexedDB did not answer"); }, OPEN_TIMEOUT_MS);
    var idb;
    try {
      idb = window.indexedDB;
    } catch (e) {
      return finish(null, "IndexedDB is refused (" + e.name + ")");
    }
    if (!idb) return finish(null, "this browser has no IndexedDB");
    var req;
    try {
      req = idb.open(DB, VERSION);
    } catch (e) {
      return finish(null, "IndexedDB would not open (" + e.name + ")");
    }
    req.onupgradeneeded = function () {
      try {
        var store = req.result.objectStoreNames.contains(STORE)
          ? req.transaction.objectStore(STORE)
          : req.result.createObjectStore(STORE);
        if (!store.indexNames.contains("timestamp")) store.createIndex("timestamp", "timestamp", { unique: false });
      } catch (e) {
        // The open request fails in turn and says so.
      }
    };
    req.onsuccess = function () { finish(req.result); };
    req.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      finish(null, "IndexedDB would not open (" + (req.error && req.error.name) + ")");
    };
    req.onblocked = function () { finish(null, "IndexedDB is held by another page of this game"); };
  }

  function ensureDir(path) {
    var parts = path.split("/").filter(Boolean), at = "";
    for (var i = 0; i < parts.length; i++) {
      at += "/" + parts[i];
      try { FS.mkdir(at); } catch (e) {}
    }
  }

  // Every record under /save into the folder.
  function fill(done) {
    var tx;
    try {
      tx = db.transaction(STORE, "readonly");
    } catch (e) {
      return done("IndexedDB could not be read (" + e.name + ")");
    }
    var store = tx.objectStore(STORE), found = [];
    var req = store.openCursor();
    req.onsuccess = function () {
      var c = req.result;
      if (!c) return;
      found.push([String(c.key), c.value]);
      c.continue();
    };
    tx.oncomplete = function () {
      found.forEach(function (entry) {
        var path = entry[0], value = entry[1] || {};
        if (path.indexOf(DIR + "/") !== 0) return;
        if (value.contents instanceof Uint8Array || value.contents instanceof ArrayBuffer) {
          ensureDir(path.slice(0, path.lastIndexOf("/")));
          FS.writeFile(path, new Uint8Array(value.contents));
        } else if (FS.isDir(value.mode || 0)) {
          ensureDir(path);
        }
      });
      done(null);
    };
    tx.onerror = tx.onabort = function () {
      done("IndexedDB could not be read (" + (tx.error && tx.error.name) + ")");
    };
  }

  Module["preRun"] = Module["preRun"] || [];
  Module["preRun"].push(function () {
    FS.mkdir(DIR);
    addRunDependency("save-folder");
    open(function (result, why) {
      if (!result) {
        say(why);
        removeRunDependency("save-folder");
        return;
      }
      db = result;
      // Another tab of a newer version wants the database: let it have it.
      db.onversionchange = function () {
        db.close();
        db = null;
        usable = false;
      };
      fill(function (err) {
        if (err) {
          say(err);
        } else {
          usable = true;
        }
        removeRunDependency("save-folder");
      });
    });
  });

  // The folder's files now, by path.
  function snapshot() {
    var files = {};
    (function walk(dir) {
      FS.readdir(dir).forEach(function (name) {
        if (name === "." || name === "..") return;
        var path = dir + "/" + name, st = FS.stat(path);
        if (FS.isDir(st.mode)) walk(path);
        else if (FS.isFile(st.mode)) files[path] = { timestamp: st.mtime, mode: st.mode, contents: FS.readFile(path) };
      });
    })(DIR);
    return files;
  }

  // One copy of the whole folder in one transaction: records for its files, none for files
  // it no longer has.
  function copy(done) {
    var files = snapshot(), tx;
    try {
      tx = db.transaction(STORE, "readwrite");
      var store = tx.objectStore(STORE);
      var keys = store.getAllKeys ? store.getAllKeys() : null;
      Object.keys(files).forEach(function (path) { store.put(files[path], path); });
      if (keys) {
        keys.onsuccess = function () {
          keys.result.forEach(function (k) {
            if (String(k).indexOf(DIR + "/") === 0 && !files[k]) store.delete(k);
          });
        };
      }
    } catch (e) {
      try { if (tx) tx.abort(); } catch (e2) {}
      return done(e.name || String(e));
    }
    tx.oncomplete = function () { done(null); };
    tx.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
    };
    tx.onabort = function () { done((tx.error && tx.error.name) || "the copy was abandoned"); };
  }

  var busy = false;
  var again = false;
  var failing = false;
  // Completed copies to IndexedDB, for the page's test hook.
  Module["saveFolderStored"] = 0;
  // A copy asked for while one is under way runs once that one is done.
  Module["storeSaveFolder"] = function store() {
    if (!usable || !db) return;
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    copy(function (err) {
      busy = false;
      if (err) {
        failing = true;
        say("could not be kept in IndexedDB (" + err + ")");
      } else {
        Module["saveFolderStored"]++;
        if (failing) {
          failing = false;
          if (page()) page().notice("storage", null);
        }
      }
      if (again) {
        again = false;
        store();
      }
    });
  };
})();

// The backend this page's operator names, over the build's settings, as the desktop's
// environment does: a page with <meta name="backend-settings" content="backend.json"> reads
// that file of its own site ({"url", "appId", "restKey"}) before the game starts. Without the
// tag the build's settings hold, and nothing is asked for.
Module["preRun"] = Module["preRun"] || [];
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
