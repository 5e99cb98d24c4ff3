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

records=$(cd "$(dirname "$0")" && pwd)/records.sh
export records
. "$records"
listRecords "$dir" > "$work/list"
# The annotations, for score.
while read -r name _; do
    cp "$dir/$name.beats.csv" "$work/ref/"
    [ -f "$dir/$name.json" ] && cp "$dir/$name.json" "$work/ref/"
done < "$work/list"

# One line of the list: unpack the recording once, run the three ways.
cat > "$work/run.sh" <<'EOF'
#!/bin/sh
set -eu
work=$1 bin=$2 name=$3 src=$4 one=$5 two=$6
shift 6
ecg="$work/$name.ecg"
. "$records"
unpackRecord "$src" "$ecg"
"$bin/detect" "$ecg" --leads "$one" "$@" > "$work/one/$name.csv"
"$bin/detect" "$ecg" --leads "$two" "$@" > "$work/two/$name.csv"
"$bin/detect" "$ecg" "$@" > "$work/all/$name.csv"
rm -f "$ecg"
EOF
chmod +x "$work/run.sh"

runPerRecord "$jobs" "$work/list" "$work/run.sh" "$work $bin" "$@"

for way in one two all; do
    echo "== $way"
    "$bin/score" --dir "$work/ref" --detections "$work/$way" || true
done
