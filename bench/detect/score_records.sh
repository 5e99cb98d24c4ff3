#!/bin/sh
# Runs detect over every annotated recording of DIR (NAME.ecg13[.gz] with
# NAME.beats.csv and NAME.json) three ways and scores each with score:
#   one   the first real lead of the record (from real_slots in its JSON)
#   two   its first two real leads (one when it has only one)
#   all   all 13 channels, zero slots included, as a running test feeds them
# Prints the score table of each way (per record and in total).
#   score_records.sh BIN_DIR DATA_DIR [detect options...]
# BIN_DIR holds detect and score; the options (e.g. --gain 5) go to detect.
# DETECT_JOBS sets how many recordings run at once (default 4).
set -eu
bin=$1
dir=$2
shift 2
jobs=${DETECT_JOBS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/one" "$work/two" "$work/all" "$work/ref"

slotIndex() {
    case $1 in
        I) echo 0 ;; II) echo 1 ;; III) echo 2 ;; aVR) echo 3 ;; aVL) echo 4 ;; aVF) echo 5 ;;
        V1) echo 6 ;; V2) echo 7 ;; V3) echo 8 ;; V4) echo 9 ;; V5) echo 10 ;; V6) echo 11 ;;
        CM5) echo 12 ;; *) echo "unknown lead $1" >&2; exit 1 ;;
    esac
}

for ref in "$dir"/*.beats.csv; do
    name=$(basename "$ref" .beats.csv)
    if [ -f "$dir/$name.ecg13.gz" ]; then
        src="gz:$dir/$name.ecg13.gz"
    elif [ -f "$dir/$name.ecg13" ]; then
        src="raw:$dir/$name.ecg13"
    else
        continue
    fi
    cp "$ref" "$work/ref/"
    [ -f "$dir/$name.json" ] && cp "$dir/$name.json" "$work/ref/"
    slots=$(tr -d '\n' < "$dir/$name.json" | sed -n 's/.*"real_slots": *\[\([^]]*\)\].*/\1/p' | tr -d ' "')
    first=$(slotIndex "$(echo "$slots" | cut -d, -f1)")
    second=$(echo "$slots" | cut -d, -f2 -s)
    two=$first
    [ -n "$second" ] && two="$first,$(slotIndex "$second")"
    echo "$name $src $first $two"
done > "$work/list"

# One line of the list: unpack the recording once, run the three ways.
cat > "$work/run.sh" <<'EOF'
#!/bin/sh
set -eu
work=$1 bin=$2 name=$3 src=$4 one=$5 two=$6
shift 6
ecg="$work/$name.ecg"
case $src in
    gz:*) gzip -dc "${src#gz:}" > "$ecg" ;;
    raw:*) cp "${src#raw:}" "$ecg" ;;
esac
"$bin/detect" "$ecg" --leads "$one" "$@" > "$work/one/$name.csv"
"$bin/detect" "$ecg" --leads "$two" "$@" > "$work/two/$name.csv"
"$bin/detect" "$ecg" "$@" > "$work/all/$name.csv"
rm -f "$ecg"
EOF
chmod +x "$work/run.sh"

# xargs hands each list line's words to the runner, then the detect options.
sed "s|^|$work $bin |; s|\$| $*|" "$work/list" | xargs -P "$jobs" -L 1 "$work/run.sh"

for way in one two all; do
    echo "== $way"
    "$bin/score" --dir "$work/ref" --detections "$work/$way" || true
done
