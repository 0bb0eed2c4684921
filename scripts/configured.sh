# Sourced by the scripts: configured DIR succeeds when the last configure
# of the build directory DIR finished, that is when it generated the build
# system. CMake writes CMakeCache.txt before it configures, so that file
# proves nothing; the Makefile (or build.ninja) is written only at the end.
# A build system that exists re-runs CMake itself when its inputs changed.
configured() {
  [[ -f $1/Makefile || -f $1/build.ninja ]]
}
