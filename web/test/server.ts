import { setupServer } from 'msw/node';

import { API_ORIGIN } from '../config';

/** The one mock of the network for unit tests; each test adds the handlers it needs. */
export const server = setupServer();

export const api = (path: string) => `${API_ORIGIN}${path}`;

/** Every request that reached the network, in order, for tests that check what was (not) sent. */
export const sent: Request[] = [];
server.events.on('request:start', ({ request }) => {
  sent.push(request.clone());
});
