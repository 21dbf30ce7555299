# A throwaway Debian root from this machine's own apt sources, for the tests
# that boot or set up a fresh machine (sourced by boot_test.sh and
# fresh_machine_test.sh).
#
# debian_root ROOT LOG MMDEBSTRAP_OPTION...: mmdebstrap, minbase, no
# recommends, the suite of this machine; the sources read at run time,
# sources.list in the one-line form and sources.list.d/*.sources in deb822
# form (mmdebstrap pastes each file given). Ends the test with 77 (skipped),
# saying so, when there are no sources or their mirror cannot be reached.
debian_root() {
  local root=$1 log=$2 sources=() file suite
  shift 2
  if [ -f /etc/apt/sources.list ] && grep -Eq '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sources+=(/etc/apt/sources.list)
  fi
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -Eiq '^Types:.*(^|[[:space:]])deb([[:space:]]|$)' "$file" && sources+=("$file")
  done
  [ ${#sources[@]} -gt 0 ] || { echo "SKIP: no apt sources in /etc/apt/sources.list or /etc/apt/sources.list.d/*.sources"; exit 77; }
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$suite" ] || { echo "SKIP: /etc/os-release names no VERSION_CODENAME to build the root of"; exit 77; }
  if ! mmdebstrap --mode=root --variant=minbase --aptopt='APT::Install-Recommends "false"' "$@" \
         "$suite" "$root" "${sources[@]}" >"$log" 2>&1; then
    if grep -Eq 'Temporary failure resolving|Could not resolve|Failed to fetch|Unable to connect|Network is unreachable|Could not connect|Connection (timed out|refused)' "$log"; then
      tail -5 "$log"
      echo "SKIP: mmdebstrap cannot reach the package mirror of ${sources[*]}"
      exit 77
    fi
    cat "$log" >&2
    echo "FAIL: mmdebstrap $suite" >&2
    exit 1
  fi
}
