#!/usr/bin/env python3
"""Checks that every library folder of model/ and estimation/ links exactly what it includes.

For each CMakeLists.txt with suite_library(<target> ... DEPS ...), the project libraries whose
headers the folder's own files (.cpp and .h; not the programs' *_main.cpp and *_mpi.cpp, which
stay out of the library) include directly must be the project libraries in DEPS. External
packages are matched by their headers where that is clear: OpenMP (<omp.h> or an omp pragma), MPI
(<mpi.h>), OpenSSL (<openssl/...>); any other package (LAPACK::LAPACK has no header of its own
here) is left alone. The library graph must also be free of cycles.

Usage: cmake_deps.py [source root]; exits 1 and names each fault when there is one.
"""

import pathlib
import re
import sys

TOPS = ("model", "estimation")
LIBRARY = re.compile(r"suite_library\(\s*([A-Za-z0-9_:]+)([^)]*)\)", re.S)
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
OMP_PRAGMA = re.compile(r"^\s*#\s*pragma\s+omp\b", re.M)

# External packages whose use shows in the includes, with the header test that shows it.
EXTERNAL = {
    "OpenMP::OpenMP_CXX": lambda angled, text: "omp.h" in angled or OMP_PRAGMA.search(text),
    "MPI::MPI_C": lambda angled, text: "mpi.h" in angled,
    "OpenSSL::Crypto": lambda angled, text: any(h.startswith("openssl/") for h in angled),
}


def library_sources(folder):
    for path in sorted(folder.iterdir()):
        if path.suffix == ".h":
            yield path
        elif path.suffix == ".cpp" and not path.name.endswith(("_main.cpp", "_mpi.cpp")):
            yield path


def read_libraries(root):
    """{target: (folder, [deps])} for every suite_library of the library folders."""
    libraries = {}
    for top in TOPS:
        for cmake in sorted((root / top).glob("*/CMakeLists.txt")):
            text = re.sub(r"#.*", "", cmake.read_text())
            for match in LIBRARY.finditer(text):
                words = match.group(2).split()
                deps = words[words.index("DEPS") + 1 :] if "DEPS" in words else []
                libraries[match.group(1)] = (cmake.parent, deps)
    return libraries


def find_cycle(graph):
    """One cycle of the graph as a list of targets, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for nxt in graph.get(node, ()):
            if state.get(nxt) == "open":
                return path[path.index(nxt) :] + [nxt]
            if nxt not in state:
                found = visit(nxt, path)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def check(root):
    libraries = read_libraries(root)
    # The model and the estimation programs share no code, so a header is looked for among the
    # libraries of the including folder's own side only.
    owner = {}
    for target, (folder, _) in libraries.items():
        for header in folder.glob("*.h"):
            owner.setdefault((folder.parent.name, header.name), set()).add(target)

    faults = []
    graph = {}
    for target, (folder, deps) in sorted(libraries.items()):
        needed = {}
        angled = set()
        uses = set()
        for path in library_sources(folder):
            text = path.read_text(errors="replace")
            angled.update(ANGLED.findall(text))
            for name in QUOTED.findall(text):
                base = pathlib.PurePosixPath(name).name
                if (folder / name).exists():
                    continue
                owners = owner.get((folder.parent.name, base), set()) - {target}
                if len(owners) > 1:
                    faults.append(f"{path.relative_to(root)}: \"{name}\" is a header of "
                                  f"{', '.join(sorted(owners))}; the include cannot say which")
                for other in owners:
                    needed.setdefault(other, path.relative_to(root))
            for package, shows in EXTERNAL.items():
                if shows(angled, text):
                    uses.add(package)
        where = folder.relative_to(root)
        graph[target] = [d for d in deps if d in libraries]
        for dep in sorted(set(needed) - set(deps)):
            faults.append(f"{where}: missing dependency {dep} ({needed[dep]} includes its header)")
        for package in sorted(uses - set(deps)):
            faults.append(f"{where}: missing dependency {package} (its header is included)")
        for dep in deps:
            if dep in libraries:
                if dep not in needed:
                    faults.append(f"{where}: unused dependency {dep} (no file includes its headers)")
            elif dep in EXTERNAL:
                if dep not in uses:
                    faults.append(f"{where}: unused dependency {dep} (no file includes its headers)")
            elif "::" not in dep:
                faults.append(f"{where}: unused dependency {dep} (not a library of the project)")
    cycle = find_cycle(graph)
    if cycle:
        faults.append("library cycle: " + " -> ".join(cycle))
    return libraries, faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    libraries, faults = check(root.resolve())
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(libraries)} libraries link exactly what they include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
