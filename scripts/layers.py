#!/usr/bin/env python3
"""The layering of the engine's and the shell's CMake targets, checked against the sources.

Reads the targets and their folders from CMake's file API reply in a configured build folder and
the link dependencies between them from CMake's graphviz output (the file API's build-order
dependencies silently drop one edge of a cycle), then fails when
  - the dependencies between the checked targets form a cycle, or
  - a file includes a header of another checked target that its own target does not depend on,
    directly or through the targets it depends on.
A file belongs to the target whose folder (the folder of its CMakeLists.txt) is the nearest one
above the file. Folders under engine/, shell/ and apps/ with exactly one target are checked (apps/orn,
whose several targets share one folder, is not).

  scripts/layers.py <build folder> <graph.dot>            the check; exit 1 on a finding
  scripts/layers.py <build folder> <graph.dot> --order    also prints the targets from the lowest up
"""
import json
import os
import re
import sys

CHECKED_ROOTS = ("engine/", "shell/", "apps/")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def load_edges(dot):
    """Link dependencies by target name, from the comments graphviz output puts on each edge."""
    edges = {}
    with open(dot) as f:
        for line in f:
            m = re.search(r"->.*//\s*(\S+)\s*->\s*(\S+)\s*$", line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
    return edges


def load_targets(build, dot):
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    if not os.path.isdir(reply):
        sys.exit(f"scripts/layers.py: no file API reply in {reply} (configure with scripts/layers.sh)")
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1]
    with open(os.path.join(reply, index)) as f:
        codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel)) as f:
        model = json.load(f)
    source_root = model["paths"]["source"]
    by_id = {}
    for ref in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, ref["jsonFile"])) as f:
            t = json.load(f)
        by_id[t["id"]] = {"name": t["name"], "folder": t["paths"]["source"]}
    edges = load_edges(dot)
    id_of = {t["name"]: tid for tid, t in by_id.items()}
    for t in by_id.values():
        t["deps"] = sorted(id_of[n] for n in edges.get(t["name"], ()) if n in id_of)
    return source_root, by_id


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    source_root, by_id = load_targets(argv[1], argv[2])

    # Folders holding exactly one library target under the checked roots.
    per_folder = {}
    for tid, t in by_id.items():
        if t["folder"].startswith(CHECKED_ROOTS):
            per_folder.setdefault(t["folder"], []).append(tid)
    owner_of_folder = {folder: ids[0] for folder, ids in per_folder.items() if len(ids) == 1}
    checked = set(owner_of_folder.values())
    name = {tid: by_id[tid]["name"] for tid in by_id}

    def owner(path):
        folder = os.path.dirname(path)
        while folder:
            if folder in owner_of_folder:
                return owner_of_folder[folder]
            folder = os.path.dirname(folder)
        return None

    findings = []

    # Cycles among the checked targets (CMake accepts cycles between static libraries).
    graph = {tid: [d for d in by_id[tid]["deps"] if d in checked] for tid in checked}
    state, stack = {}, []

    def visit(tid):
        state[tid] = "open"
        stack.append(tid)
        for d in graph[tid]:
            if state.get(d) == "open":
                cycle = stack[stack.index(d):] + [d]
                findings.append("dependency cycle: " + " -> ".join(name[c] for c in cycle))
            elif d not in state:
                visit(d)
        stack.pop()
        state[tid] = "done"

    for tid in sorted(checked, key=lambda t: name[t]):
        if tid not in state:
            visit(tid)

    closure = {}

    def below(tid):
        if tid not in closure:
            closure[tid] = set()
            for d in by_id[tid]["deps"]:
                closure[tid].add(d)
                closure[tid] |= below(d)
        return closure[tid]

    for root in CHECKED_ROOTS:
        for folder, _, files in os.walk(os.path.join(source_root, root)):
            for file in sorted(files):
                if not file.endswith((".h", ".hpp", ".cpp", ".cc", ".inl")):
                    continue
                path = os.path.relpath(os.path.join(folder, file), source_root)
                mine = owner(path)
                if mine is None:
                    continue
                with open(os.path.join(source_root, path), errors="replace") as f:
                    lines = f.readlines()
                for number, line in enumerate(lines, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    included = m.group(1)
                    candidates = [included, os.path.normpath(os.path.join(os.path.dirname(path), included))]
                    target_path = next((c for c in candidates if os.path.isfile(os.path.join(source_root, c))), None)
                    if target_path is None:
                        continue
                    theirs = owner(target_path)
                    if theirs is None or theirs == mine or theirs in below(mine):
                        continue
                    findings.append(f'{path}:{number}: includes "{included}" of {name[theirs]}, '
                                    f"which {name[mine]} does not depend on")

    if "--order" in argv:
        # Each target one row above the highest target it depends on.
        level = {}

        def depth(tid):
            if tid not in level:
                level[tid] = 0  # a cycle ends here instead of recursing forever
                level[tid] = 1 + max((depth(d) for d in graph[tid]), default=-1)
            return level[tid]

        for tid in checked:
            depth(tid)
        for n in range(max(level.values()) + 1):
            row = sorted(name[t] for t in checked if level[t] == n)
            print(f"{n:2d}  " + " ".join(row))

    for finding in findings:
        print(finding, file=sys.stderr)
    if findings:
        print(f"scripts/layers.py: {len(findings)} layering fault(s)", file=sys.stderr)
        return 1
    print(f"scripts/layers.py: {len(checked)} targets, no cycle, no include from outside a target's dependencies")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
