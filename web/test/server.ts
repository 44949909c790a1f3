import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';

import { API_ORIGIN } from '../config';

export const api = (path: string) => `${API_ORIGIN}${path}`;

export const SPEECH_MODEL = api('/api/v1/velmo/speech-model');

/** A speech model that is there and hears English and German well, and writes Japanese too. */
export const READY_MODEL = {
  state: 'ready',
  percent: 100,
  sentence: '',
  heard: ['en', 'de'],
  supported: ['en', 'de', 'ja'],
};

/**
 * The one mock of the network for unit tests; each test adds the handlers it needs. Screens that
 * show the speech model find it ready unless a test says otherwise.
 */
export const server = setupServer(http.get(SPEECH_MODEL, () => HttpResponse.json(READY_MODEL)));

/** Every request that reached the network, in order, for tests that check what was (not) sent. */
export const sent: Request[] = [];
server.events.on('request:start', ({ request }) => {
  sent.push(request.clone());
});
