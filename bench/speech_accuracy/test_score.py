"""Tests of the scoring and of set.tsv: python3 -m unittest discover bench/speech_accuracy"""

import os
import unittest

import score

HERE = os.path.dirname(os.path.abspath(__file__))


class Normalising(unittest.TestCase):
    def test_same_words_however_written(self):
        cases = [
            ("en", "Don’t stop: it's Kubernetes-ready!", "don't stop it's kubernetes ready"),
            ("es", "¿Cuál es la diferencia?", "cuál es la diferencia"),
            ("fr", "Parlez-moi d’une requête « lente ».", "parlez moi d'une requête lente"),
            ("de", "'Abwärtskompatibel' bleibt", "abwärtskompatibel bleibt"),
            ("hi", "तेज़ किया हो।", "तेज़ किया हो"),
        ]
        for language, text, words in cases:
            with self.subTest(text=text):
                self.assertEqual(score.normalise(text, language), words.split())

    def test_decomposed_and_composed_letters_match(self):
        composed, decomposed = "\u095b", "\u091c\u093c"  # Devanagari za, in one code point or two
        self.assertEqual(score.normalise(composed, "hi"), score.normalise(decomposed, "hi"))
        self.assertEqual(score.normalise("cafe\u0301", "fr"), score.normalise("café", "fr"))

    def test_japanese_is_scored_by_characters_without_punctuation(self):
        self.assertEqual(score.normalise("違いは 何ですか？", "ja"), list("違いは何ですか"))
        self.assertEqual(score.normalise("ﾊﾟｲｿﾝ、", "ja"), list("パイソン"))  # half-width kana

    def test_english_numbers_and_titles_match_either_spelling(self):
        for written, spoken in [("10 meters", "ten meters"), ("Mr. Dashwood", "mister dashwood"), ("42", "forty two")]:
            self.assertEqual(score.normalise(written, "en"), score.normalise(spoken, "en"), written)
        self.assertEqual(score.normalise("10 Meter", "de"), ["10", "meter"])  # only English is spelled out


class Distance(unittest.TestCase):
    def test_edits(self):
        cases = [
            ("a b c", "a b c", 0),
            ("a b c", "a x c", 1),
            ("a b c", "a c", 1),
            ("a b c", "a b b c", 1),
            ("a b c", "", 3),
            ("", "a b", 2),
            ("go forward ten meters", "go forward and mirrors", 2),
            ("a b c d", "b c d a", 2),
        ]
        for reference, heard, expected in cases:
            with self.subTest(reference=reference, heard=heard):
                self.assertEqual(score.edits(reference.split(), heard.split()), expected)


class Scoring(unittest.TestCase):
    def test_a_group_counts_all_its_words_and_refusals(self):
        items = [
            score.Item("a", "en", "English", "one two three four five six seven eight nine ten"),
            score.Item("b", "en", "English", "two words"),
            score.Item("c", "de", "German", "zwei Wörter"),
            score.Item("d", "de", "German", "noch zwei"),
        ]
        results = {
            "a": score.heard_from(200, 1.0, '{"text": "one two three four five six seven eight nine ten"}'),
            "b": score.heard_from(200, 3.0, '{"text": "two birds"}'),
            "c": score.heard_from(200, 0.01, '{"text": "", "detail": "Only English is recognised."}'),
            "d": score.heard_from(503, 0.01, ""),
        }
        groups, lines = score.score(items, results)
        english, german = groups["English"], groups["German"]
        # One error in 12 words over the group, not the mean of 0 % and 50 %.
        self.assertEqual((english.errors, english.units, english.refused), (1, 12, 0))
        self.assertEqual(english.seconds, [1.0, 3.0])
        self.assertEqual((german.errors, german.units, german.refused, german.seconds), (4, 4, 2, []))
        self.assertEqual(len(lines), 4)

    def test_a_recording_never_asked_counts_as_unheard(self):
        groups, _ = score.score([score.Item("a", "en", "English", "two words")], {})
        self.assertEqual((groups["English"].errors, groups["English"].refused), (2, 1))

    def test_silence_heard_as_nothing_is_an_answer(self):
        heard = score.heard_from(200, 0.2, '{"text": ""}')
        self.assertFalse(heard.refused)


class TheSet(unittest.TestCase):
    def test_rows_are_complete(self):
        with open(os.path.join(HERE, "set.tsv"), encoding="utf-8") as f:
            lines = [line.rstrip("\n") for line in f if not line.startswith("#")]
        header, rows = lines[0].split("\t"), [line.split("\t") for line in lines[1:] if line]
        self.assertEqual(header, ["id", "language", "source", "text", "spoken"])
        ids = [r[0] for r in rows]
        self.assertEqual(len(ids), len(set(ids)))
        for row in rows:
            with self.subTest(row=row[0]):
                self.assertEqual(len(row), 5)
                self.assertIn(row[1], score.LANGUAGES)
                self.assertRegex(row[2], r"^(pocketsphinx-testdata:\S+|piper:[a-z]{2}_[A-Z]{2}-\w+-\w+|synthetic-espeak:\S+)$")
                self.assertTrue(score.normalise(row[3], row[1]))
                if row[2].startswith("piper:"):
                    self.assertTrue(row[2].startswith(f"piper:{row[1]}_"), "a voice of the row's language")
        self.assertEqual({r[1] for r in rows}, set(score.LANGUAGES))


if __name__ == "__main__":
    unittest.main()
