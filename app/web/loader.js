// The page's loader, inlined into index.html by the build (app/web/stamp.js), after the build's
// facts: GORLAX_BUILD = { version, files: { name: { size, sha256 } } }.
//
// It downloads the script, the wasm and the packed assets at once, compiling the wasm as it
// arrives, and checks each against the page's own list before any of it runs: a file that
// failed to arrive is named with a button that fetches it again, and a file of another
// version (a half-updated cache) reloads the page whole. The font, which the intro does not
// draw with, follows. Every error the page meets is shown in words; the console stays quiet
// unless the address asks for the log (?log=1).
(function () {
  "use strict";
  var build = GORLAX_BUILD;
  var params = new URLSearchParams(location.search);
  var showLog = params.get("log") === "1";
  var $ = function (id) { return document.getElementById(id); };
  var canvas = $("canvas");

  // ---- what the player sees ---------------------------------------------------------------
  var logLines = [];
  function log(line) {
    logLines.push(String(line));
    if (logLines.length > 500) logLines.splice(0, logLines.length - 500);
    if (showLog) console.log(String(line));
  }

  function status(text) {
    $("status").textContent = text || "";
  }

  // One message at a time, over the game: what happened and, where there is something to do,
  // the button that does it.
  var messageShown = null;
  function message(text, button, action) {
    var box = $("message");
    box.textContent = "";
    var p = document.createElement("p");
    p.textContent = text;
    box.appendChild(p);
    if (button) {
      var b = document.createElement("button");
      b.type = "button";
      b.textContent = button;
      b.addEventListener("click", function () {
        hideMessage();
        action();
      });
      var row = document.createElement("p");
      row.appendChild(b);
      box.appendChild(row);
    }
    box.hidden = false;
    messageShown = text;
    status("");
    log("page: " + text);
  }
  function hideMessage() {
    $("message").hidden = true;
    messageShown = null;
  }

  // Notes that leave the game playing, one per subject; null text takes one away.
  var notices = {};
  function notice(key, text, button, action) {
    var box = $("notices");
    var old = notices[key];
    if (old) old.remove();
    delete notices[key];
    if (!text) return;
    var p = document.createElement("p");
    p.dataset.key = key;
    p.textContent = text;
    if (button) {
      var b = document.createElement("button");
      b.type = "button";
      b.textContent = button;
      b.addEventListener("click", action);
      p.appendChild(b);
    }
    box.appendChild(p);
    notices[key] = p;
    log("page: " + text);
  }

  function reload() {
    location.reload();
  }

  // ---- downloads ----------------------------------------------------------------------------
  function DownloadError(name, reason) {
    this.name = "DownloadError";
    this.file = name;
    this.reason = reason;
  }
  function MismatchError(name) {
    this.name = "MismatchError";
    this.file = name;
  }

  // How much of what the first frame needs has come, in whole percent, shown when it moves.
  var received = {}, shownPercent = -1;
  function progress() {
    var done = 0, total = 0;
    wanted.forEach(function (name) {
      total += build.files[name].size;
      done += Math.min(received[name] || 0, build.files[name].size);
    });
    var percent = Math.floor((100 * done) / (total || 1));
    if (percent === shownPercent || messageShown || done === total) return;
    shownPercent = percent;
    status("Loading… " + percent + "%");
  }

  function base64(buffer) {
    var bytes = new Uint8Array(buffer), s = "";
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s).replace(/=+$/, "");
  }

  // Resolves when `bytes` are the page's own `name`: the right size and, where the browser
  // offers digests (secure pages), the right SHA-256.
  function verify(name, bytes) {
    var want = build.files[name];
    if (bytes.byteLength !== want.size) return Promise.reject(new MismatchError(name));
    if (!(window.crypto && crypto.subtle)) return Promise.resolve(bytes);
    return crypto.subtle.digest("SHA-256", bytes).then(function (d) {
      if (base64(d) !== want.sha256) throw new MismatchError(name);
      return bytes;
    });
  }

  function describe(err) {
    if (!navigator.onLine) return "this device is offline";
    return "the connection failed";
  }

  // The whole body of `response`, counting it as it comes.
  function readAll(name, body, response) {
    if (!body || !body.getReader) {
      return response.arrayBuffer().then(function (b) { received[name] = b.byteLength; progress(); return b; });
    }
    var reader = body.getReader(), parts = [], length = 0;
    function next() {
      return reader.read().then(function (r) {
        if (r.done) {
          var all = new Uint8Array(length), at = 0;
          parts.forEach(function (p) { all.set(p, at); at += p.length; });
          return all.buffer;
        }
        parts.push(r.value);
        length += r.value.length;
        received[name] = length;
        progress();
        return next();
      });
    }
    return next();
  }

  // Fetches and checks one file. For the wasm, resolves to its compiled module: compilation
  // runs on the bytes as they arrive, and its result is taken only once they are checked.
  function download(name, fresh) {
    received[name] = 0;
    return fetch(name, { cache: fresh ? "no-cache" : "default", credentials: "same-origin" }).then(
      function (response) {
        if (!response.ok) {
          throw new DownloadError(name, "the server answered " + response.status + " " + response.statusText);
        }
        var compiled = null, body = response.body;
        if (name === "gorlax.wasm" && WebAssembly.compileStreaming && body && body.tee) {
          var two = body.tee();
          body = two[1];
          compiled = WebAssembly.compileStreaming(
            new Response(two[0], { headers: { "Content-Type": "application/wasm" } }));
          compiled.catch(function () {});
        }
        return readAll(name, body, response).then(
          function (bytes) {
            return verify(name, bytes).then(function () {
              if (name !== "gorlax.wasm") return bytes;
              return (compiled || Promise.reject()).catch(function () {
                return WebAssembly.compile(bytes);
              });
            });
          },
          function (err) {
            throw new DownloadError(name, describe(err));
          });
      },
      function (err) {
        throw new DownloadError(name, describe(err));
      });
  }

  // A file of another version: the page and its files are fetched again, whole, once; if that
  // does not mend it, the player is told and can try again.
  var mendKey = "gorlax-mended-" + build.version;
  function mended() {
    try {
      return sessionStorage.getItem(mendKey) === "1";
    } catch (e) {
      return location.hash === "#mended";
    }
  }
  function forgetCaches() {
    var steps = [];
    if (window.caches) {
      steps.push(caches.keys().then(function (keys) {
        return Promise.all(keys.filter(function (k) { return /^gorlax-/.test(k); }).map(function (k) {
          return caches.delete(k);
        }));
      }));
    }
    return Promise.all(steps).catch(function () {});
  }
  function reloadWhole(name) {
    log("page: " + name + " does not match this page's version " + build.version);
    if (mended()) {
      message("This copy of Gorlax is incomplete: its files come from different versions (" + name +
        "). Try again to download it whole.", "Try again", function () {
        forgetCaches().then(reload);
      });
      return;
    }
    try {
      sessionStorage.setItem(mendKey, "1");
    } catch (e) {
      location.hash = "#mended";
    }
    status("Updating…");
    forgetCaches().then(reload);
  }

  // ---- the game -----------------------------------------------------------------------------
  // The script runs as soon as it and the packed assets are here, while the wasm, compiled as
  // it arrives, is still on its way; the game starts once that is here too.
  var started = false;
  var files = {};
  var wanted = ["gorlax.data", "gorlax.js", "gorlax.wasm"];
  var instantiate = null; // the script's request for the wasm, while it waits

  function fetchAll(fresh) {
    var missing = wanted.filter(function (n) { return !(n in files); });
    progress();
    Promise.all(missing.map(function (name) {
      return download(name, fresh).then(function (v) {
        files[name] = v;
        proceed();
      }, function (err) { return err; });
    })).then(function (outcomes) {
      var errors = outcomes.filter(Boolean);
      var mismatch = errors.filter(function (e) { return e instanceof MismatchError; })[0];
      if (mismatch) return reloadWhole(mismatch.file);
      var failed = errors.filter(function (e) { return e instanceof DownloadError; });
      if (failed.length) {
        var what = failed.map(function (e) { return e.file + ": " + e.reason; }).join("; ");
        return message("Gorlax could not be downloaded (" + what + "). Check the connection, then try again.",
          "Try again", function () { fetchAll(true); });
      }
      if (errors.length) return fail(errors[0]);
    });
  }

  var fontAsked = false;
  function proceed() {
    if (!started && files["gorlax.js"] && files["gorlax.data"]) run();
    // Not before: it would share the connection with what the first frame needs.
    if (files["gorlax.wasm"] && !fontAsked) {
      fontAsked = true;
      fetchFont(false);
    }
    if (instantiate && files["gorlax.wasm"]) {
      var ask = instantiate;
      instantiate = null;
      var module = files["gorlax.wasm"];
      WebAssembly.instantiate(module, ask.imports).then(function (instance) {
        ask.done(instance, module);
      }, fail);
    }
  }

  function fail(err) {
    var text = (err && (err.message || err.reason)) || String(err);
    message("This browser cannot run Gorlax: " + text + ".");
  }

  var fontBytes = null;
  function fetchFont(fresh) {
    download("font.otf", fresh).then(function (bytes) {
      fontBytes = new Uint8Array(bytes);
      deliverFont();
      if (window.FontFace && document.fonts) {
        new FontFace("Gorlax Title", bytes).load().then(function (face) {
          document.fonts.add(face);
        }, function () {});
      }
    }, function (err) {
      if (err instanceof MismatchError) return reloadWhole(err.file);
      message("Gorlax could not download its font (" + err.file + ": " + err.reason + "): its words are " +
        "missing until it comes. Check the connection, then try again.", "Try again", function () { fetchFont(true); });
    });
  }
  // Into the game's file system, where its text drawing looks for it, once there is one.
  function deliverFont() {
    var fs = window.Module && Module["gorlaxFsReady"] && Module["FS"];
    if (!fontBytes || !fs) return;
    try {
      fs.mkdirTree("/assets/fonts");
      fs.writeFile("/assets/fonts/default.otf", fontBytes);
      fontBytes = null;
    } catch (e) {
      log("page: the font could not be placed: " + e);
    }
  }

  function runScript(bytes) {
    var url = URL.createObjectURL(new Blob([bytes], { type: "text/javascript" }));
    var s = document.createElement("script");
    s.src = url;
    s.onload = function () { URL.revokeObjectURL(url); };
    s.onerror = function () { fail(new Error("its script would not start")); };
    document.body.appendChild(s);
  }

  function run() {
    started = true;
    var data = files["gorlax.data"];
    window.Module = {
      canvas: canvas,
      // "?seed=N" fixes the random seed, as --seed does on the desktop; the game itself says
      // what it makes of anything else.
      arguments: params.has("seed") ? ["--seed", params.get("seed")] : [],
      locateFile: function (path) { return new URL(path, document.baseURI).href; },
      instantiateWasm: function (imports, done) {
        instantiate = { imports: imports, done: done };
        proceed();
        return {};
      },
      getPreloadedPackage: function () {
        var d = data;
        data = null;
        return d;
      },
      preRun: [function () {
        Module["gorlaxFsReady"] = true;
        deliverFont();
      }],
      print: log,
      printErr: log,
      // Called with "" when everything the game needs before it starts is there.
      setStatus: function (text) {
        if (!text && !messageShown) status("");
      },
      monitorRunDependencies: function () {},
      onAbort: function (what) {
        message("The game stopped (" + (what || "an error") + "). Reload the page to play again.",
          "Reload", reload);
      },
      // For the game (main_browser.cpp, browser_page.js): the page's log, its notes and messages,
      // the screen lock of a run.
      webPage: {
        log: log,
        notice: notice,
        status: status,
        message: message,
        reload: reload,
        inRun: inRun,
      },
    };
    runScript(files["gorlax.js"]);
    delete files["gorlax.js"];
    delete files["gorlax.data"];
    files["gorlax.js"] = files["gorlax.data"] = true;
  }

  // Errors nothing else caught: the game cannot be trusted to go on.
  window.addEventListener("error", function (e) {
    if (!started || messageShown) return;
    message("Something went wrong (" + (e.message || "an error") + "). Reload the page to play again.",
      "Reload", reload);
  });
  window.addEventListener("unhandledrejection", function (e) {
    log("page: unhandled: " + (e.reason && e.reason.message || e.reason));
  });

  // ---- the device ---------------------------------------------------------------------------
  // The screen stays awake during a run where the browser allows it; the lock goes when the
  // run ends or the page is hidden (the browser drops it then) and comes back with the page.
  var wake = { want: false, lock: null, asking: false, state: navigator.wakeLock ? "released" : "unsupported" };
  function applyWake() {
    if (!navigator.wakeLock) return;
    if (wake.want && !wake.lock && !wake.asking && document.visibilityState === "visible") {
      wake.asking = true;
      navigator.wakeLock.request("screen").then(function (lock) {
        wake.asking = false;
        wake.lock = lock;
        wake.state = "held";
        lock.addEventListener("release", function () {
          if (wake.lock === lock) wake.lock = null;
          wake.state = "released";
        });
        if (!wake.want) applyWake();
      }, function (err) {
        wake.asking = false;
        wake.state = "refused";
        log("page: the screen may sleep during a run: " + (err && err.name));
      });
    } else if (!wake.want && wake.lock) {
      var lock = wake.lock;
      wake.lock = null;
      lock.release().catch(function () {});
    }
  }
  function inRun(on) {
    wake.want = !!on;
    applyWake();
  }
  document.addEventListener("visibilitychange", applyWake);

  // ---- offline play -------------------------------------------------------------------------
  // The service worker keeps this version whole for offline play. When it has a newer one
  // ready, the player chooses when to take it: the reload happens once the new worker rules.
  function offline() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    var takingOver = false;
    function offer(worker) {
      if (!worker || !navigator.serviceWorker.controller) return;
      notice("update", "A new version of Gorlax is ready.", "Play it", function () {
        notice("update", null);
        takingOver = true;
        worker.postMessage({ type: "take-over" });
      });
    }
    navigator.serviceWorker.addEventListener("controllerchange", function () {
      if (takingOver) reload();
    });
    navigator.serviceWorker.register("sw.js").then(function (r) {
      if (!r) return;
      var watch = function (w) {
        if (!w) return;
        w.addEventListener("statechange", function () {
          if (w.state === "installed") offer(w);
        });
      };
      if (r.waiting) offer(r.waiting);
      watch(r.installing);
      r.addEventListener("updatefound", function () { watch(r.installing); });
    }, function (err) {
      notice("offline", "Gorlax cannot be kept for offline play in this browser.");
      log("page: service worker: " + err);
    });
  }

  // ---- start --------------------------------------------------------------------------------
  // The page's read-only window for tests and the curious (page_hooks.js adds the game's part).
  window.gorlaxPage = Object.freeze({
    version: build.version,
    log: function () { return logLines.slice(); },
    message: function () { return messageShown; },
    notices: function () {
      return Object.keys(notices).map(function (k) { return notices[k].firstChild.textContent; });
    },
    wakeLock: function () { return wake.state; },
  });

  if (!window.WebAssembly || !window.fetch || !window.Promise) {
    message("This browser cannot run Gorlax: it has no WebAssembly.");
    return;
  }
  canvas.focus();
  fetchAll(false);
  // Not before the game is on its way: the worker fetches the same files, which are then kept.
  window.addEventListener("load", function () { setTimeout(offline, 1000); });
})();
