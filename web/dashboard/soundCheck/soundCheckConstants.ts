/** How long a check records, counted down in whole seconds. */
export const RECORDING_SECONDS = 10;
/** The meters show new levels at most this often. */
export const METER_REFRESH_MS = 200;
/** A level above this reads "Hearing sound"; on the call it also counts as speech. */
export const HEARING_LEVEL = 0.12;
/** Microphone sound counts as the user's voice only this long after the call last spoke. */
export const CALL_QUIET_MS = 800;
/** A source's rate until one of its chunks states its own. */
export const DEFAULT_RATE = 16000;
/** The browser meter's level is this times the RMS of the analyser's block, at most 1. */
export const BROWSER_METER_GAIN = 8;
/** A started capture that sent nothing for this long before the end has stopped. */
export const SILENT_CAPTURE_MS = 2000;
