#!/usr/bin/env bash
# The web build's toolchain and libraries, from Debian alone: Emscripten and Chromium as
# packages; SDL2, SDL2_ttf with FreeType, SDL2_image with libpng, zlib and libjpeg, SDL2_mixer,
# Box2D, giflib, libsodium and SQLite built with Emscripten from Debian's source packages (Emscripten's own ports
# download from the internet). Everything lands in WEB_BUILD/deps; a library is built again
# only when its source version, the flags, the toolchain or its recipe below change.
# Usage: tools/web/deps.sh [web-build-dir]   (default: build-web)
# Writes WEB_BUILD/deps/web.cmake, the toolchain file of the web build.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
web=${1:-"$here/build-web"}
mkdir -p "$web"
web=$(cd "$web" && pwd)
deps=$web/deps
jobs=$(nproc 2>/dev/null || echo 2)
# Every library is compiled with these; the game links against them with the same.
cflags="-O2"

"$here/tools/install-missing.sh" "$here/tools/web/packages.txt"

say() { printf 'web deps: %s\n' "$*" >&2; }
hash() { sha256sum | cut -c1-16; }

# --- Emscripten -----------------------------------------------------------------------------
# Debian's cache of prebuilt system libraries is frozen, and some flag combinations need a
# variant it lacks. Builds use a writable cache made of links to it, where emcc adds what it
# builds (offline, from the sources the package ships). Its JS optimizer needs Debian's acorn,
# which a node from elsewhere does not find by itself, and its scripts want Debian's python.
emroot=/usr/share/emscripten
emver=$(tr -d '"\n' < "$emroot/emscripten-version.txt")
emdir=$deps/emscripten-$emver
if [ ! -f "$emdir/config.py" ]; then
  rm -rf "$emdir"
  mkdir -p "$emdir"
  cp -as "$emroot/cache" "$emdir/cache"
  rm -f "$emdir/cache/cache.lock"
  { grep -v '^FROZEN_CACHE' "$emroot/.emscripten"
    printf "FROZEN_CACHE = False\nCACHE = '%s'\n" "$emdir/cache"; } > "$emdir/config.py.new"
  mv "$emdir/config.py.new" "$emdir/config.py"
fi
acorn=$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$' || true)
nodepath=${acorn:+$(dirname "$(dirname "$acorn")")}
export EM_CONFIG=$emdir/config.py NODE_PATH=${nodepath:-/usr/share/nodejs} EMSDK_PYTHON=/usr/bin/python3
emcc -v >/dev/null 2>&1 || { emcc -v; say "emcc does not run"; exit 1; }
clangver=$(emcc -v 2>&1 | sed -n 's/.*clang version \([0-9.]*\).*/\1/p' | head -1)

# Wrappers that carry this environment, so a web build folder also builds from a plain shell
# ("cmake --build build-web"). The sanity check above is done once, not by every compile.
mkdir -p "$deps/bin"
for tool in emcc em++ emar emranlib emcmake emconfigure emmake; do
  printf '#!/bin/sh\nEM_CONFIG=%q NODE_PATH=%q EMSDK_PYTHON=%q EMCC_SKIP_SANITY_CHECK=1 exec /usr/bin/%s "$@"\n' \
    "$EM_CONFIG" "$NODE_PATH" "$EMSDK_PYTHON" "$tool" > "$deps/bin/$tool.new"
done
# CMake asks em-config for the cache folder in every configure check: answered without python.
printf '#!/bin/sh\n[ "$*" = CACHE ] && { echo %q; exit 0; }\nEM_CONFIG=%q EMSDK_PYTHON=%q exec /usr/bin/em-config "$@"\n' \
  "$emdir/cache" "$EM_CONFIG" "$EMSDK_PYTHON" > "$deps/bin/em-config.new"
for f in "$deps"/bin/*.new; do chmod +x "$f"; mv "$f" "${f%.new}"; done
export PATH=$deps/bin:$PATH

# The versions are known, so configure checks need not ask emcc for them each time.
cat > "$deps/toolchain.cmake.new" <<EOF
# Written by tools/web/deps.sh: Debian's Emscripten with a writable cache.
set(ENV{PATH} "$deps/bin:\$ENV{PATH}")
set(CMAKE_C_COMPILER "$deps/bin/emcc")
set(CMAKE_CXX_COMPILER "$deps/bin/em++")
set(CMAKE_AR "$deps/bin/emar" CACHE FILEPATH "")
set(CMAKE_RANLIB "$deps/bin/emranlib" CACHE FILEPATH "")
set(CMAKE_C_COMPILER_VERSION "$clangver")
set(EMSCRIPTEN_VERSION "$emver")
include("$emroot/cmake/Modules/Platform/Emscripten.cmake")
EOF
mv "$deps/toolchain.cmake.new" "$deps/toolchain.cmake"

# --- Debian's source packages ---------------------------------------------------------------
# A deb-src entry for each of the machine's Debian entries, kept in a private apt
# configuration: the machine's own sources stay as they are.
aptdir=$deps/apt
apt=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
     -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache=$aptdir/cache"
     -o "APT::Sandbox::User=$(id -un)")
mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$deps/src"
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Origin: Debian' \
    'Identifier: Packages' | sort -u |
  while read -r uri release component; do
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $release $component"
  done > "$aptdir/sources.list.new"
[ -s "$aptdir/sources.list.new" ] || { say "no Debian entry in the machine's apt sources"; exit 1; }
if ! cmp -s "$aptdir/sources.list.new" "$aptdir/sources.list" ||
   [ -z "$(find "$aptdir/lists" -maxdepth 1 -name '*Sources*' -mtime -7)" ]; then
  mv "$aptdir/sources.list.new" "$aptdir/sources.list"
  apt-get "${apt[@]}" update -qq ||
    [ -n "$(find "$aptdir/lists" -maxdepth 1 -name '*Sources*')" ] ||
    { say "cannot read Debian's source index"; exit 1; }
fi
rm -f "$aptdir/sources.list.new"

# Fetches the current version of a source package unless it is there already.
declare -A srcdir srcver
fetch() {
  local pkg=$1 dsc ver dir
  dsc=$(apt-get "${apt[@]}" source --print-uris "$pkg" 2>/dev/null | grep -o -m1 "'[^']*\.dsc'") ||
    { say "no source package $pkg"; exit 1; }
  ver=$(basename "${dsc//\'/}" .dsc)
  ver=${ver#"${pkg}_"}
  ver=$(printf '%b' "${ver//%/\\x}")  # the URI's %2b is a +
  dir=$deps/src/${pkg}_$ver
  if [ ! -f "$dir/.done" ]; then
    say "fetching the source of $pkg $ver"
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get "${apt[@]}" source -qq "$pkg" >/dev/null)
    mv "$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.done"
  fi
  srcdir[$pkg]=$dir
  srcver[$pkg]=$ver
}

# --- The libraries --------------------------------------------------------------------------
# Checks that run a program (type sizes) run it in node, which must read the wasm file from disk
# rather than fetch it.
emulator="$(command -v node);--no-experimental-fetch"
# Each recipe builds from $src in $bld and installs into $pre; $roots lists the prefixes of the
# libraries it builds on.
cmake_configure() {
  emcmake cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$deps/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="$cflags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$pre" \
    -DCMAKE_FIND_ROOT_PATH="$roots" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@"
}
cmake_lib() {
  cmake_configure "$@"
  cmake --build "$bld" -j "$jobs"
  cmake --install "$bld"
}

recipe_zlib() {
  cp -a "$src/." "$bld"
  cd "$bld"
  CFLAGS="$cflags" emconfigure ./configure --static --prefix="$pre"
  emmake make -j "$jobs" libz.a
  emmake make install
}
recipe_libpng() {
  cmake_lib -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
}
recipe_libjpeg() {
  # Only the library: the command-line tools are of no use in a page.
  cmake_configure -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  cmake --build "$bld" -j "$jobs" --target jpeg-static
  mkdir -p "$pre/include" "$pre/lib"
  cp "$bld/libjpeg.a" "$pre/lib/"
  cp "$bld/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$pre/include/"
}
recipe_freetype() {
  # Our zlib: without it FreeType compiles in a copy of its own, whose symbols clash with it.
  cmake_lib -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
recipe_sdl2() {
  # No threads: a page without SharedArrayBuffer needs no cross-origin isolation headers.
  # Its 300 configure checks only compile: linking each as well takes a minute more on two
  # cores and gives the same result, but for the two that only a link can answer (iconv is in
  # the C library; the linker takes no --no-undefined).
  cmake_lib -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DHAVE_LIBICONV=OFF \
    -DHAVE_NO_UNDEFINED=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
}
recipe_sdl2_ttf() {
  cmake_lib -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF
}
recipe_sdl2_image() {
  # The formats the game reads: PNG (and writes, for screenshots), JPEG, GIF (house ads).
  cmake_lib -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG=ON \
    -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_GIF=ON -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}
recipe_sdl2_mixer() {
  # The game's clips are synthesized PCM: the mixer's channels, volume and pause, no decoder.
  cmake_lib -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=ON
}
recipe_libsodium() {
  # Debian's source has no configure script (autotools would make it): its C files are compiled
  # as they are, with the one generated header. Random bytes come from the browser's
  # crypto.getRandomValues (libsodium's own code for Emscripten).
  local lib=$src/src/libsodium ver major minor
  ver=$(sed -n 's/^AC_INIT(\[libsodium\],\[\([0-9.]*\)\].*/\1/p' "$src/configure.ac")
  major=$(sed -n 's/^SODIUM_LIBRARY_VERSION_MAJOR=//p' "$src/configure.ac")
  minor=$(sed -n 's/^SODIUM_LIBRARY_VERSION_MINOR=//p' "$src/configure.ac")
  mkdir -p "$pre/include/sodium" "$pre/lib" "$bld/obj"
  sed -e "s/@VERSION@/$ver/" -e "s/@SODIUM_LIBRARY_VERSION_MAJOR@/$major/" \
    -e "s/@SODIUM_LIBRARY_VERSION_MINOR@/$minor/" -e "s/@SODIUM_LIBRARY_MINIMAL_DEF@//" \
    "$lib/include/sodium/version.h.in" > "$pre/include/sodium/version.h"
  cp "$lib/include/sodium.h" "$pre/include/"
  cp "$lib"/include/sodium/*.h "$pre/include/sodium/"
  local n=0 f
  find "$lib" -name '*.c' | sort > "$bld/files"
  while read -r f; do
    n=$((n + 1))
    echo "emcc $cflags -DNDEBUG -DCONFIGURED=1 -I$pre/include/sodium -I$lib/include/sodium -c $f -o $bld/obj/$n.o"
  done < "$bld/files" | xargs -P "$jobs" -I{} sh -c '{}'
  emar rcs "$pre/lib/libsodium.a" "$bld"/obj/*.o
}
recipe_giflib() {
  # The library's C files, as its Makefile lists them (the tools beside them are not needed).
  local f srcs
  srcs=$(printf 'include Makefile\nquillo-sources:\n\t@echo $(SOURCES)\n' | make -s -C "$src" -f - quillo-sources)
  mkdir -p "$pre/include" "$pre/lib" "$bld/obj"
  for f in $srcs; do
    emcc $cflags -DNDEBUG -I"$src" -c "$src/$f" -o "$bld/obj/${f%.c}.o"
  done
  emar rcs "$pre/lib/libgif.a" "$bld"/obj/*.o
  cp "$src/gif_lib.h" "$pre/include/"
}
recipe_box2d() {
  cmake_lib -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
}
recipe_sqlite() {
  # The amalgamation is made by native tools (lemon, tclsh); only sqlite3.c is compiled for
  # the page. No threads there, and no extensions to load.
  cd "$bld"
  "$src/configure" --disable-tcl
  make sqlite3.c
  emcc $cflags -DNDEBUG -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -c sqlite3.c -o sqlite3.o
  mkdir -p "$pre/include" "$pre/lib"
  emar rcs "$pre/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h "$src/src/sqlite3ext.h" "$pre/include/"
}

# name, source package, the libraries it builds on (listed before it)
libs=(
  "zlib zlib"
  "libpng libpng1.6 zlib"
  "libjpeg libjpeg-turbo"
  "freetype freetype zlib"
  "sdl2 libsdl2"
  "sdl2_ttf libsdl2-ttf sdl2 freetype"
  "sdl2_image libsdl2-image sdl2 libpng zlib libjpeg"
  "sdl2_mixer libsdl2-mixer sdl2"
  "box2d box2d"
  "giflib giflib"
  "libsodium libsodium"
  "sqlite sqlite3"
)

# Each library's folder is named by a key of everything its build depends on.
declare -A prefix uses
names=()
for entry in "${libs[@]}"; do
  read -r name pkg deplist <<< "$entry"
  fetch "$pkg"
  keytext="$emver $clangver ${srcver[$pkg]} $cflags $(cat "$deps/toolchain.cmake")
$(declare -f "recipe_$name" cmake_configure cmake_lib)"
  for dep in $deplist; do keytext+=" ${prefix[$dep]}"; done
  prefix[$name]=$deps/lib/$name-$(printf '%s' "$keytext" | hash)
  uses[$name]=$deplist
  names+=("$name")
done

build_one() {
  local name=$1 pkg=$2 dep start=$SECONDS
  src=${srcdir[$pkg]} pre=${prefix[$name]} bld=$deps/build/$name roots=""
  for dep in ${uses[$name]}; do roots+="${roots:+;}${prefix[$dep]}"; done
  rm -rf "$pre" "$bld"
  mkdir -p "$bld"
  # set -e does not hold in a command whose status is tested, so the recipe's is read after.
  set +e
  (set -e; "recipe_$name") > "$deps/logs/$name.log" 2>&1
  local status=$?
  set -e
  if [ $status -ne 0 ]; then
    tail -n 40 "$deps/logs/$name.log" >&2
    say "building $name failed; the whole log is $deps/logs/$name.log"
    return 1
  fi
  touch "$pre/.done"
  rm -rf "$bld"
  say "built $name in $((SECONDS - start)) s"
}

# Libraries whose dependencies are ready build side by side (SDL2's configure runs on one core
# for a minute), at most one per core.
mkdir -p "$deps/lib" "$deps/logs"
declare -A state=() running=()
for name in "${names[@]}"; do
  [ -f "${prefix[$name]}/.done" ] && state[$name]=done || state[$name]=waiting
done
while :; do
  for entry in "${libs[@]}"; do
    read -r name pkg _ <<< "$entry"
    [ "${state[$name]}" = waiting ] && [ ${#running[@]} -lt "$jobs" ] || continue
    ready=1
    for dep in ${uses[$name]}; do [ "${state[$dep]}" = done ] || ready=; done
    [ -n "$ready" ] || continue
    say "building $name ($pkg ${srcver[$pkg]})"
    build_one "$name" "$pkg" &
    running[$!]=$name
    state[$name]=running
  done
  [ ${#running[@]} -eq 0 ] && break
  status=0
  wait -n -p finished || status=$?
  name=${running[$finished]}
  unset "running[$finished]"
  if [ $status -ne 0 ]; then
    for pid in "${!running[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait || true
    exit 1
  fi
  state[$name]=done
done

# Libraries of earlier keys and sources of earlier versions are stale now.
for dir in "$deps"/lib/* "$deps"/src/*; do
  keep=
  for used in "${prefix[@]}" "${srcdir[@]}"; do [ "$dir" = "$used" ] && keep=1; done
  [ -n "$keep" ] || rm -rf "$dir"
done

# --- What the web build uses ----------------------------------------------------------------
roots=""
for name in "${names[@]}"; do roots+="${roots:+;}${prefix[$name]}"; done
cat > "$deps/web.cmake.new" <<EOF
# Written by tools/web/deps.sh: the toolchain and the libraries built for the page.
include("$deps/toolchain.cmake")
# Before Emscripten's sysroot, whose SDL2 package stands for the port that downloads.
list(PREPEND CMAKE_FIND_ROOT_PATH "$roots")
set(QUILLO_WEB_CFLAGS "$cflags")
EOF
mv "$deps/web.cmake.new" "$deps/web.cmake"
say "ready: $deps/web.cmake"
