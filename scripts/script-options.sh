# Sourced by the build scripts, before anything is installed or built:
#   -h, --help          print the script's leading comment and exit 0
#   -j N, --jobs N      build and test with N parallel jobs (default: HARBEL_JOBS, else nproc)
# Every other argument is left, in order, in the array script_args.
jobs=${HARBEL_JOBS:-$(nproc)}
script_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help)
      sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$(dirname "${BASH_SOURCE[0]}")/$(basename "$0")"
      exit 0 ;;
    -j|--jobs|-j*|--jobs=*)
      case "$1" in -j|--jobs) value=${2:-}; shift ;; --jobs=*) value=${1#--jobs=} ;; *) value=${1#-j} ;; esac
      shift
      [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "$(basename "$0"): bad or missing value for --jobs: '$value'" >&2; exit 2; }
      jobs=$value ;;
    *) script_args+=("$1"); shift ;;
  esac
done
