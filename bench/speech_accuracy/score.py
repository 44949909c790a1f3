"""Scores what velmo-assistant heard against the set's texts (standard library only).

    score.py ITEMS.tsv [--markdown OUT.md] LABEL=RESULTS_DIR [LABEL=RESULTS_DIR ...]

ITEMS.tsv is make-set.sh's list. A results folder is run.sh's: requests.tsv (item, HTTP status,
seconds) and responses/ITEM.json. Both the text and what was heard are normalised the same way:
lower case, punctuation dropped, apostrophes made one. Numbers are not rewritten: "10" against "ten"
counts as an error. Word error rate is the Levenshtein distance over words, summed over a group's
recordings and divided by its words; Japanese, written without spaces, is scored by characters.
A recording the service refused, by an error status or by an empty text with a reason in "detail"
(a language it does not recognise), counts as heard as nothing and is left out of the times.
"""

from __future__ import annotations

import argparse
import csv
import json
import os
import statistics
import sys
import unicodedata
from dataclasses import dataclass, field

LANGUAGES = {
    "en": "English", "de": "German", "es": "Spanish", "fr": "French", "pt": "Portuguese",
    "it": "Italian", "nl": "Dutch", "pl": "Polish", "hi": "Hindi", "ja": "Japanese",
}
UNSPACED = {"ja", "zh", "th"}
APOSTROPHES = "\u2019\u2018\u02bc\u00b4`\u2032"


ONES = "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen".split()
TENS = "twenty thirty forty fifty sixty seventy eighty ninety".split()
# English spellings a reference and a transcript may write either way.
ENGLISH_SPELLINGS = {"mr": ["mister"], "mrs": ["missus"], "dr": ["doctor"], "ok": ["okay"]}


def english_number(word: str) -> list[str] | None:
    """0 to 99 written as words, as the English references do."""
    if not word.isdigit() or len(word) > 2:
        return None
    n = int(word)
    if n < 20:
        return [ONES[n]]
    return [TENS[n // 10 - 2]] + ([ONES[n % 10]] if n % 10 else [])


def normalise(text: str, language: str) -> list[str]:
    """The units that are scored: words, or characters for a language written without spaces."""
    text = unicodedata.normalize("NFKC", text).casefold()
    for mark in APOSTROPHES:
        text = text.replace(mark, "'")
    kept = []
    for ch in text:
        category = unicodedata.category(ch)
        kept.append(" " if (category[0] in "PS" and ch != "'") or category[0] == "Z" else ch)
    words = [w.strip("'") for w in "".join(kept).split()]
    words = [w for w in words if w]
    if language in UNSPACED:
        return [ch for w in words for ch in w]
    if language == "en":
        spelled = []
        for w in words:
            spelled.extend(english_number(w) or ENGLISH_SPELLINGS.get(w, [w]))
        words = spelled
    return words


def edits(reference: list[str], heard: list[str]) -> int:
    """Substitutions, insertions and deletions that turn `reference` into `heard`."""
    previous = list(range(len(heard) + 1))
    for i, ref in enumerate(reference, 1):
        current = [i]
        for j, word in enumerate(heard, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ref != word)))
        previous = current
    return previous[-1]


def condition_name(language: str, condition: str) -> str:
    name = LANGUAGES.get(language, language)
    if condition == "real-clean":
        return f"{name}, real, clean"
    if condition == "real-call":
        return f"{name}, real, call-like"
    if condition.startswith("piper:"):
        return f"{name}, Piper {condition[len('piper:'):]}"
    if condition.startswith("synthetic-espeak"):
        return f"{name}, eSpeak NG (synthetic)"
    return f"{name}, {condition}"


@dataclass
class Group:
    units: int = 0
    errors: int = 0
    items: int = 0
    refused: int = 0
    seconds: list[float] = field(default_factory=list)

    def rate(self) -> float | None:
        return self.errors / self.units if self.units else None


@dataclass
class Item:
    item: str
    language: str
    group: str
    text: str


def read_items(path: str) -> list[Item]:
    with open(path, encoding="utf-8", newline="") as f:
        rows = csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        return [Item(r["item"], r["language"], condition_name(r["language"], r["condition"]), r["text"])
                for r in rows]


@dataclass
class Heard:
    status: int
    seconds: float
    text: str = ""
    refused: bool = True


def heard_from(status: int, seconds: float, body: str) -> Heard:
    if status != 200:
        return Heard(status, seconds)
    reply = json.loads(body)
    text = reply.get("text") or ""
    return Heard(status, seconds, text, refused=not text.strip() and bool(reply.get("detail")))


def read_results(folder: str) -> dict[str, Heard]:
    results = {}
    with open(os.path.join(folder, "requests.tsv"), encoding="utf-8") as f:
        for line in f:
            item, status, seconds = line.rstrip("\n").split("\t")
            body = ""
            if status == "200":
                with open(os.path.join(folder, "responses", item + ".json"), encoding="utf-8") as r:
                    body = r.read()
            results[item] = heard_from(int(status), float(seconds), body)
    return results


def score(items: list[Item], results: dict[str, Heard]) -> tuple[dict[str, Group], list[str]]:
    """Groups in the set's order, and a line per recording for reading the mistakes."""
    groups: dict[str, Group] = {}
    lines = []
    for item in items:
        group = groups.setdefault(item.group, Group())
        heard = results.get(item.item, Heard(0, 0.0))
        reference = normalise(item.text, item.language)
        wrong = edits(reference, normalise(heard.text, item.language))
        group.items += 1
        group.units += len(reference)
        group.errors += wrong
        if heard.refused:
            group.refused += 1
        else:
            group.seconds.append(heard.seconds)
        lines.append(f"{item.item}\t{heard.status}{' refused' if heard.refused else ''}\t{wrong}/{len(reference)}"
                     f"\tref: {item.text}\theard: {heard.text}")
    return groups, lines


def percent(value: float | None) -> str:
    return "-" if value is None else f"{100 * value:.1f} %"


def median(values: list[float]) -> str:
    return f"{statistics.median(values):.2f} s" if values else "-"


def unit_label(group_name: str) -> str:
    return "characters" if group_name.startswith("Japanese") else "words"


def markdown(labels: list[str], scored: list[dict[str, Group]]) -> str:
    head = "| Language, condition | Recordings | Words |"
    rule = "|---|---|---|"
    for label in labels:
        head += f" {label}: WER | {label}: median per request | {label}: refused |"
        rule += "---|---|---|"
    out = [head, rule]
    for name, first in scored[0].items():
        units = f"{first.units}" + (" characters (CER)" if unit_label(name) == "characters" else "")
        row = f"| {name} | {first.items} | {units} |"
        for groups in scored:
            g = groups[name]
            row += f" {percent(g.rate())} | {median(g.seconds)} | {g.refused} |"
        out.append(row)
    return "\n".join(out) + "\n"


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("items")
    parser.add_argument("results", nargs="+", metavar="LABEL=RESULTS_DIR")
    parser.add_argument("--markdown")
    args = parser.parse_args(argv)
    items = read_items(args.items)
    labels, scored = [], []
    for spec in args.results:
        label, _, folder = spec.rpartition("=")
        label = label or folder
        groups, lines = score(items, read_results(folder))
        with open(os.path.join(folder, "heard.tsv"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        labels.append(label)
        scored.append(groups)
        print(f"{label}")
        print(f"  {'language, condition':38} {'WER':>8} {'units':>6} {'median':>8} {'refused':>8}")
        for name, g in groups.items():
            cer = " CER" if unit_label(name) == "characters" else ""
            print(f"  {name:38} {percent(g.rate()):>8} {g.units:>6} {median(g.seconds):>8} {g.refused:>8}{cer}")
        every = [s for g in groups.values() for s in g.seconds]
        print(f"  median per request over all answered: {median(every)}; per recording: {folder}/heard.tsv")
    table = markdown(labels, scored)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(table)
        print(f"Markdown table: {args.markdown}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
