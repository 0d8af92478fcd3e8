"""One section of docs/PERFORMANCE.md, written by a report script between its own markers."""


def write_section(path, text, begin, end):
    """Puts text (which starts with begin and ends with end) in place of the section between
    those markers, or before the list of every benchmark when the file has no such section yet,
    or at the end."""
    try:
        with open(path) as f:
            doc = f.read()
    except FileNotFoundError:
        doc = ""
    if begin in doc and end in doc:
        doc = doc[: doc.index(begin)] + text + doc[doc.index(end) + len(end):]
    elif "## Every benchmark" in doc:
        at = doc.index("## Every benchmark")
        doc = doc[:at] + text + "\n\n" + doc[at:]
    else:
        doc = doc.rstrip("\n") + "\n\n" + text + "\n"
    with open(path, "w") as f:
        f.write(doc)
