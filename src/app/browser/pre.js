// Before the game starts: the profile's folder is the browser's IndexedDB (IDBFS), read back
// into memory first, so the game finds the profile of the last visit.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/profile');
  FS.mount(IDBFS, {}, '/profile');
  addRunDependency('profile');
  FS.syncfs(true, function (error) {
    if (error) console.warn('kostka: the stored profile could not be read: ' + error);
    removeRunDependency('profile');
  });
});

// Copies the profile's folder into IndexedDB, one copy at a time; a write while one is under
// way is copied after it. The copy is one IndexedDB transaction, so a closed tab keeps the
// last whole copy.
Module.kostkaSaveProfile = (function () {
  var busy = false, again = false;
  function save() {
    if (busy) { again = true; return; }
    busy = Module.kostkaProfileSaving = true;
    FS.syncfs(false, function (error) {
      busy = Module.kostkaProfileSaving = again;
      if (error) console.warn('kostka: the profile could not be stored: ' + error);
      Module.kostkaProfileStored = (Module.kostkaProfileStored || 0) + 1;
      if (again) { again = false; save(); }
    });
  }
  return save;
})();
