# Shared by the compare scripts (sourced): timing whole commands and putting figures side by side.

# Installs the Debian packages named (nothing when none is).
install_packages() {
  [ $# -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

# Runs a command three times under /usr/bin/time -v: prints its best wall-clock time in milliseconds
# and its largest peak resident set in MB. The command's files go to the current folder.
measure() {
  local best="" peak=0 t m
  for _ in 1 2 3; do
    /usr/bin/time -v -o timing "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' timing)
    m=$(awk -F': ' '/Maximum resident set size/ { print $2 }' timing)
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    if [ "$m" -gt "$peak" ]; then peak=$m; fi
  done
  awk -v t="$best" -v m="$peak" 'BEGIN { printf "%.0f %.0f\n", t * 1000, m / 1024 }'
}

# a / b with two decimals; "n/a" when b is not positive.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "n/a"; else printf "%.2f", a / b }'; }
