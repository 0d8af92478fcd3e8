"""One section of docs/PERFORMANCE.md, written by a report script between its own markers; and
the sections written by hand, which every run keeps."""

# A section written by hand lies between these; bench/report.py, which writes the file anew,
# keeps them, just before the list of every benchmark.
HAND_BEGIN = "<!-- written by hand: begin (kept by bench/report.py) -->"
HAND_END = "<!-- written by hand: end -->"


def hand_written(path):
    """The sections of path written by hand, their markers included."""
    try:
        with open(path) as f:
            doc = f.read()
    except FileNotFoundError:
        return []
    parts, at = [], 0
    while (begin := doc.find(HAND_BEGIN, at)) >= 0 and (end := doc.find(HAND_END, begin)) >= 0:
        parts.append(doc[begin:end + len(HAND_END)])
        at = end + len(HAND_END)
    return parts


def write_section(path, text, begin, end):
    """Puts text (which starts with begin and ends with end) in place of the section between
    those markers, or, when the file has no such section yet, before the sections written by hand
    or the list of every benchmark, or at the end."""
    try:
        with open(path) as f:
            doc = f.read()
    except FileNotFoundError:
        doc = ""
    if begin in doc and end in doc:
        doc = doc[: doc.index(begin)] + text + doc[doc.index(end) + len(end):]
    elif HAND_BEGIN in doc or "## Every benchmark" in doc:
        at = doc.index(HAND_BEGIN if HAND_BEGIN in doc else "## Every benchmark")
        doc = doc[:at] + text + "\n\n" + doc[at:]
    else:
        doc = doc.rstrip("\n") + "\n\n" + text + "\n"
    with open(path, "w") as f:
        f.write(doc)
