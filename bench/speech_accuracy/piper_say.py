"""Speaks lines with a Piper voice: piper_say.py VOICE.onnx, then lines "OUT.wav<TAB>TEXT" on stdin.

Piper's models draw random noise inside the network unless its scales are zero, and that noise is
not seeded: both are set to zero so that the same text always gives the same samples.
"""

import sys
import wave

from piper import PiperVoice, SynthesisConfig


def main() -> int:
    voice = PiperVoice.load(sys.argv[1])
    config = SynthesisConfig(noise_scale=0.0, noise_w_scale=0.0)
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        out, text = line.split("\t", 1)
        with wave.open(out, "wb") as wav:
            voice.synthesize_wav(text, wav, syn_config=config)
    return 0


if __name__ == "__main__":
    sys.exit(main())
