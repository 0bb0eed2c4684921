// Offline play: the manifest that makes the page installable, and the
// service worker (sw.js, written for each build) that keeps the build.

// A visit without a query (no test parameter) links the manifest and
// registers the worker (sw.js) once the program has drawn its first
// frame, so that filling the cache does not delay the menu; on file://
// neither is tried (the browser would refuse both). The
// worker asks each page whether its program is loaded before a new build
// takes over, and the page answers 'settled' once it is (and tells the
// worker when it becomes so).
const offline = {
  plainVisit: location.search === '' && location.protocol !== 'file:',
  loaded: false,
  toldUpdate: false,  // the player was told of a new build
  toldNoCopy: false,  // the player was told that no offline copy is kept

  start() {
    if (offline.plainVisit) {
      const link = document.createElement('link');
      link.rel = 'manifest';
      link.href = 'manifest.webmanifest';
      document.head.appendChild(link);
    }
    if (!navigator.serviceWorker) return;
    navigator.serviceWorker.addEventListener('message', e => {
      if (e.data === 'kvirbel: settled?' && e.ports[0])
        e.ports[0].postMessage(offline.loaded || !offline.plainVisit ? 'settled' : 'loading');
    });
    navigator.serviceWorker.startMessages();
  },

  programLoaded() {
    offline.loaded = true;
    if (!offline.plainVisit) return;
    if (!window.isSecureContext || !navigator.serviceWorker) return offline.noCopy(offline.whyNoCopy());
    const worker = navigator.serviceWorker.controller;
    if (worker) worker.postMessage('kvirbel: loaded');
    // After the program's first frame, which it draws before it first sleeps.
    setTimeout(() => navigator.serviceWorker.register('sw.js').then(offline.followUpdates, e => {
      offline.noCopy('the browser would not keep it (' + e.message + ')');
    }));
  },

  // Why a visit keeps no offline copy though the page asked for none of
  // its tests: where the browser allows no service worker.
  whyNoCopy() {
    if (!window.isSecureContext)
      return 'the page comes over plain http from another machine, and a browser keeps a page for offline ' +
             'play only from https or from this machine itself (http://127.0.0.1/, http://localhost/)';
    return 'this browser keeps no page for offline play (it has no service workers, or they are switched off)';
  },

  // Tells the player, once, that the game will not play offline, and why.
  noCopy(why) {
    if (offline.toldNoCopy) return;
    offline.toldNoCopy = true;
    tell('Kvirbel will not be kept for offline play: ' + why + '. It plays while the page is served.');
  },

  // Tells the player, once, that a new build was found and kept beside
  // the one playing: it starts at the page's next load. A build whose
  // files did not all arrive is never installed, so it tells nothing.
  followUpdates(registration) {
    const told = () => {
      if (offline.toldUpdate || !navigator.serviceWorker.controller) return;
      offline.toldUpdate = true;
      const now = pageButton('Load it now', 'reload');
      now.addEventListener('click', restart);
      tell('A new version of Kvirbel is ready: it starts when the page is loaded again.', now);
    };
    if (registration.waiting) told();
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      if (worker) worker.addEventListener('statechange', () => { if (worker.state === 'installed') told(); });
    });
  },
};
