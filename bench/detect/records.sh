# Sourced by the detection scripts: the annotated recordings of a folder as
# lines "NAME SOURCE FIRST TWO", SOURCE being gz:PATH or raw:PATH and FIRST /
# TWO the slot indices of the record's first real lead and first two real
# leads (from real_slots in NAME.json).

slotIndex() {
    case $1 in
        I) echo 0 ;; II) echo 1 ;; III) echo 2 ;; aVR) echo 3 ;; aVL) echo 4 ;; aVF) echo 5 ;;
        V1) echo 6 ;; V2) echo 7 ;; V3) echo 8 ;; V4) echo 9 ;; V5) echo 10 ;; V6) echo 11 ;;
        CM5) echo 12 ;; *) echo "unknown lead $1" >&2; exit 1 ;;
    esac
}

# listRecords DIR: one line per recording that has its annotations.
listRecords() {
    for ref in "$1"/*.beats.csv; do
        name=$(basename "$ref" .beats.csv)
        if [ -f "$1/$name.ecg13.gz" ]; then
            src="gz:$1/$name.ecg13.gz"
        elif [ -f "$1/$name.ecg13" ]; then
            src="raw:$1/$name.ecg13"
        else
            continue
        fi
        slots=$(tr -d '\n' < "$1/$name.json" | sed -n 's/.*"real_slots": *\[\([^]]*\)\].*/\1/p' | tr -d ' "')
        first=$(slotIndex "$(echo "$slots" | cut -d, -f1)")
        second=$(echo "$slots" | cut -d, -f2 -s)
        two=$first
        [ -n "$second" ] && two="$first,$(slotIndex "$second")"
        echo "$name $src $first $two"
    done
}

# unpackRecord SOURCE FILE: the recording of a list line's SOURCE, unpacked
# into FILE. The runners that xargs starts source this file again through
# the exported $records.
unpackRecord() {
    case $1 in
        gz:*) gzip -dc "${1#gz:}" > "$2" ;;
        raw:*) cp "${1#raw:}" "$2" ;;
    esac
}

# runPerRecord JOBS LIST RUNNER PREFIX [options...]: RUNNER once per line of
# LIST, JOBS at a time, with PREFIX's words before the line's and the options
# after them. xargs -L joins a line that ends in a blank to the next one, so
# the options are appended only when there are some.
runPerRecord() {
    jobs=$1 list=$2 runner=$3 prefix=$4
    shift 4
    extra=""
    [ $# -gt 0 ] && extra=" $*"
    sed "s|^|$prefix |; s|\$|$extra|" "$list" | xargs -P "$jobs" -L 1 "$runner"
}
