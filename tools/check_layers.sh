#!/usr/bin/env bash
# Fails when an include runs up a layer. The application's layers, from the ground up:
#   platform  model  pyramids  document  scripting  app
# and the exact solver beside them, which includes only itself and the LP library under
# platform/lp (from its LP handle in solver/base/lp alone). Inside solver/, one folder per
# library, from the ground up:
#   base  tours  cuts  price  edgegen  lp  search  tsplib  cli
# A file may include from its own layer and the layers below it.
set -euo pipefail
cd "$(dirname "$0")/.."

app_layers=(platform model pyramids document scripting app)
solver_layers=(base tours cuts price edgegen lp search tsplib cli)
declare -A app_rank solver_rank
for i in "${!app_layers[@]}"; do app_rank[${app_layers[$i]}]=$i; done
for i in "${!solver_layers[@]}"; do solver_rank[${solver_layers[$i]}]=$i; done

faults=0
fault() {
    echo "$1: includes \"$2\": $3" >&2
    faults=$((faults + 1))
}

sources() {  # the C++ sources, from git where there is one
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.h' '*.cpp'
    else
        find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' \) -printf '%P\0'
    fi
}

roots="^(solver|$(IFS='|'; echo "${app_layers[*]}"))/"
while IFS=: read -r file target; do
    top=${file%%/*}
    ttop=${target%%/*}
    if [[ $top == solver ]]; then
        lib=${file#solver/}; lib=${lib%%/*}
        if [[ $ttop == solver ]]; then
            tlib=${target#solver/}; tlib=${tlib%%/*}
            if [[ -z ${solver_rank[$lib]:-} || -z ${solver_rank[$tlib]:-} ]]; then
                fault "$file" "$target" "solver folder not in the layer list"
            elif ((solver_rank[$tlib] > solver_rank[$lib])); then
                fault "$file" "$target" "solver/$tlib lies above solver/$lib"
            fi
        elif [[ $target == platform/lp/* ]]; then
            [[ $file == solver/base/lp/* ]] || fault "$file" "$target" "only solver/base/lp calls the LP library"
        else
            fault "$file" "$target" "the solver includes nothing of the application"
        fi
    elif [[ $ttop == solver ]]; then
        # The document and what stands on it call the solver; nothing below them does.
        ((app_rank[$top] >= app_rank[document])) || fault "$file" "$target" "$top lies below the document"
    elif [[ -n ${app_rank[$ttop]:-} ]] && ((app_rank[$ttop] > app_rank[$top])); then
        fault "$file" "$target" "$ttop lies above $top"
    fi
done < <(sources | grep -zE "$roots" |
         xargs -0 sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/;T;F;p' |
         paste -d: - -)

if ((faults > 0)); then
    echo "$faults include(s) run up a layer" >&2
    exit 1
fi
echo "layers: no include runs up"
