#!/usr/bin/env bash
# Builds the C and C++ libraries the browser build links (Bullet, Recast/Detour, SQLite, SDL2,
# Dear ImGui, stb) with Emscripten from Debian's source packages, into build/web-deps/prefix.
# Header-only libraries (nlohmann-json, fmt, spdlog, msgpack-cxx, CLI11) come from the
# system's headers, linked into the prefix one folder each so that no other system header
# reaches the browser compiler. Each library is built once; a stamp file marks it done.
#
#   tools/web_deps.sh [JOBS]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/build/web-deps"
src="$deps/src"
prefix="$deps/prefix"
jobs="${1:-5}"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
mkdir -p "$src" "$prefix/include" "$prefix/lib"

say() { echo "web-deps: $*"; }

# apt-get source needs a deb-src line for the archive the machine already uses.
ensure_sources() {
  if grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  say "adding Debian's source archive to apt (deb-src)"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" tee /etc/apt/sources.list.d/kostka-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${sudo[@]}" apt-get update
}

# unpack PACKAGE: the source tree of a Debian source package (with Debian's patches) in $src.
unpack() {
  local package="$1"
  local tree
  tree="$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)"
  if [ -z "$tree" ]; then
    ensure_sources
    (cd "$src" && apt-get source --download-only "$package" >/dev/null 2>&1 ||
      apt-get source --download-only "$package")
    local dsc
    dsc="$(ls "$src"/"$package"_*.dsc | head -n 1)"
    (cd "$src" && dpkg-source --no-check -x "$dsc" >/dev/null)
    tree="$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)"
  fi
  echo "$tree"
}

done_already() { [ -f "$deps/$1.done" ]; }
mark_done() { touch "$deps/$1.done"; }

cmake_lib() {
  local name="$1" tree="$2"
  shift 2
  emcmake cmake -S "$tree" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/$name.log" 2>&1
  cmake --build "$deps/build-$name" -j"$jobs" >>"$deps/$name.log" 2>&1
  cmake --install "$deps/build-$name" >>"$deps/$name.log" 2>&1
}

if ! done_already bullet; then
  say "building Bullet"
  tree="$(unpack bullet)"
  cmake_lib bullet "$tree" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON -DUSE_DOUBLE_PRECISION=OFF
  mark_done bullet
fi

if ! done_already recast; then
  say "building Recast/Detour"
  tree="$(unpack recastnavigation)"
  cmake_lib recast "$tree" -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
    -DRECASTNAVIGATION_EXAMPLES=OFF
  mark_done recast
fi

if ! done_already sdl2; then
  say "building SDL2 (its Emscripten back end)"
  tree="$(unpack libsdl2)"
  cmake_lib sdl2 "$tree" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
    -DSDL_THREADS=OFF
  mark_done sdl2
fi

if ! done_already sqlite3; then
  say "building SQLite"
  tree="$(unpack sqlite3)"
  # The single-file amalgamation is made by SQLite's own tools (native, with tclsh).
  if [ ! -f "$tree/sqlite3.c" ]; then
    (cd "$tree" && ./configure >"$deps/sqlite3.log" 2>&1 && make sqlite3.c >>"$deps/sqlite3.log" 2>&1)
  fi
  emcc -O2 -c "$tree/sqlite3.c" -o "$deps/sqlite3.o" -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 >>"$deps/sqlite3.log" 2>&1
  emar rcs "$prefix/lib/libsqlite3.a" "$deps/sqlite3.o"
  cp "$tree/sqlite3.h" "$tree/sqlite3ext.h" "$prefix/include/"
  mark_done sqlite3
fi

if ! done_already imgui; then
  say "building Dear ImGui"
  tree="$(unpack imgui)"
  mkdir -p "$deps/build-imgui" "$prefix/include/imgui"
  objects=()
  for part in imgui imgui_draw imgui_tables imgui_widgets; do
    em++ -O2 -std=c++17 -c "$tree/$part.cpp" -o "$deps/build-imgui/$part.o"
    objects+=("$deps/build-imgui/$part.o")
  done
  emar rcs "$prefix/lib/libimgui.a" "${objects[@]}"
  cp "$tree"/imgui.h "$tree"/imconfig.h "$tree"/imgui_internal.h "$tree"/imstb_*.h \
    "$prefix/include/imgui/"
  mark_done imgui
fi

if ! done_already stb; then
  say "building stb's image reader and writer"
  mkdir -p "$prefix/include/stb" "$deps/build-stb"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$prefix/include/stb/"
  printf '#define STB_IMAGE_IMPLEMENTATION\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image.h>\n#include <stb_image_write.h>\n' \
    >"$deps/build-stb/stb.c"
  emcc -O2 -I"$prefix/include/stb" -c "$deps/build-stb/stb.c" -o "$deps/build-stb/stb.o"
  emar rcs "$prefix/lib/libstb.a" "$deps/build-stb/stb.o"
  mark_done stb
fi

# Header-only libraries from the system, one folder each.
mkdir -p "$prefix/include/system"
for header in nlohmann fmt spdlog msgpack msgpack.hpp CLI; do
  ln -sfn "/usr/include/$header" "$prefix/include/system/$header"
done
say "ready in $prefix"
