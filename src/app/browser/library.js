// JavaScript the game's C++ calls into. SDL's browser sound uses two of the toolchain's own
// functions from its inline JavaScript; depending on them here brings them into kostka.js.
mergeInto(LibraryManager.library, {
  kostka_bring_sound_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  kostka_bring_sound_helpers: function () {},
});
