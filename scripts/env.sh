# Sourced by the scripts: build settings shared by every build tree.
SV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$SV_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
SV_JOBS="${SV_JOBS:-$(nproc)}"
SV_LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  SV_LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
