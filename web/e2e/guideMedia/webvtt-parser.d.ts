// The parts of webvtt-parser (a WebVTT validator without types of its own) that the media check uses.
declare module 'webvtt-parser' {
  export interface ParsedCue {
    startTime: number;
    endTime: number;
    text: string;
  }
  export class WebVTTParser {
    parse(
      input: string,
      mode: 'metadata' | 'chapters',
    ): {
      cues: ParsedCue[];
      errors: { message: string; line: number }[];
    };
  }
}
