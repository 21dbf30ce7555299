# The command line: the characters 1 to 31 separate words, so a boot script
# with CR LF line ends runs as without the CR ("onoff OFF d/\r", "onoff ON\r"),
# while a blank inside one argument is part of the word (a folder name may
# hold one). A DataPath of more than 255 bytes is an invalid path for all
# three programs: the message, code 2, and no file written anywhere, not in
# the folder that the first 255 bytes would name either.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
Access=$E2E_ACCESS
Running='\x01a\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'  # since 7:00, 10 hours
Off='\x01l\x14\x00\x00\x00\x00\x00\x04\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'      # since 20:00 yesterday
pair() {  # FOLDER DAT BAK
  mkdir -p "$1"
  printf "$2" >"$1/HOURS.DAT"
  printf "$3" >"$1/HOURS.BAK"
}
OffAt8='01 6c 08 00 00 00 00 00 05 00 01 00 ea 07'  # the stamp of a switch-off at 8:00 today
OnAt8='01 61 08 00 00 00 00 00 05 00 01 00 ea 07'
Hours11='84 00 00 00 00 30'
Hours10='84 00 00 00 00 20'

# A boot script with CR LF line ends, given the program as $1, run by sh
# and by bash: every line ends in a CR that the shell passes on.
printf '"$1" OFF d/\r\n"$1" ON "$PWD/d/"\r\n"$1" ON\r\n"$1" OFF "my hours/"\r\n' >"$E2E_TMP/boot.sh"
for shell in sh bash; do
  rm -rf "$E2E_WORK"/*
  pair "$E2E_WORK/d" "$Running" "$Off"
  pair "$E2E_WORK" "$Off" "$Off"
  pair "$E2E_WORK/my hours" "$Running" "$Off"
  E2E_WRAP=("$shell" -e "$E2E_TMP/boot.sh")
  e2e_run_plain "$Clock" onoff
  E2E_WRAP=()
  e2e_expect_eq "$shell: exit code of the script" 0 "$E2E_CODE"
  e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$OnAt8 $Hours11"
  e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$OffAt8 $Hours11"
  e2e_expect_file_bytes "$E2E_WORK/HOURS.DAT" "$OnAt8 $Hours10"
  e2e_expect_file_bytes "$E2E_WORK/my hours/HOURS.DAT" "$OffAt8 $Hours11"
done

# Other control characters inside one argument split it too.
for words in $'ON\td/' $'\x01ON\x1fd/\x1b'; do
  e2e_run_plain "$Clock" onoff "$words"
  e2e_expect_eq "exit code of onoff $(printf '%q' "$words")" 0 "$E2E_CODE"
  grep -q 'So far I had11.0 hours of work.' "$E2E_OUT" || e2e_fail "onoff $(printf '%q' "$words"): $(cat "$E2E_OUT")"
done

# DataPath of 256 bytes: p/, a folder of 240 x, then subdirectory/. Its
# first 255 bytes end in "subdirectory", which with HOURS.DAT names a pair
# in the folder of x; both pairs must stay as they are. The three programs
# side by side, each in a tree of its own (each waits out its pause).
X=$(printf '%240s' '' | tr ' ' x)
Long="p/$X/subdirectory/"
[ ${#Long} = 256 ] || e2e_fail "the long path has ${#Long} bytes"
rm -rf "$E2E_WORK"/*
long_path_case() {  # TREE INPUT MESSAGE PROGRAM ARGS...
  local tree=$1 input=$2 message=$3
  shift 3
  mkdir "$E2E_WORK/$tree"
  pair "$E2E_WORK/$tree/$Long" "$Running" "$Off"
  pair "$E2E_WORK/$tree/p/$X/subdirectory" "$Running" "$Off"  # the same folder, made sure
  printf "$Running" >"$E2E_WORK/$tree/p/$X/subdirectoryHOURS.DAT"
  printf "$Off" >"$E2E_WORK/$tree/p/$X/subdirectoryHOURS.BAK"
  local before
  before=$(cd "$E2E_WORK/$tree" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
  E2E_WORK="$E2E_WORK/$tree" e2e_run_plain "$Clock" "$@" < <(printf "$input")
  e2e_expect_eq "$1: exit code" 2 "$E2E_CODE"
  grep -qF -- "$message" "$E2E_OUT" || e2e_fail "$1: no '$message' in: $(cat "$E2E_OUT")"
  e2e_expect_eq "$1: the files of the tree" "$before" \
    "$(cd "$E2E_WORK/$tree" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)"
}
Message='Invalid path for HOURS.DAT !!!'
pids=()
long_path_case t1 '' "$Message  ( correct" onoff OFF "$Long" & pids+=($!)
long_path_case t2 "$Access" "$Message  ( correct" fix_data "$Long" & pids+=($!)
long_path_case t3 'Y' "$Message"$'\a' new_data "$Long" & pids+=($!)
for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
