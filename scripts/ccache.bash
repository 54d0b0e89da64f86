# Sourced by ./run and ./test, so that both configure their build folders the same way and
# neither compiles again what the other compiled. ccache keeps JUCE from being compiled again
# for every build tree and checkout: paths are taken relative to the checkout, so another
# clone's objects serve as well.
#
#   source scripts/ccache.bash; scripts/configure build "${launcher[@]}"
# shellcheck disable=SC2034  # for the scripts that source this
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR CCACHE_NOHASHDIR=1
