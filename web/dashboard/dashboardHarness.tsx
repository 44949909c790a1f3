// Test helpers for the dashboard: the user's lists on the mock service and the screen signed in.
import { render, screen } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { MemoryRouter, Route, Routes, useParams } from 'react-router-dom';

import { AuthContext } from '../service/AuthContext';
import { api, sent, server } from '../test/server';
import { storeTokens } from '../test/tokens';
import { DashboardScreen } from './DashboardScreen';

export const EMAIL = 'sam@example.com';
export const SESSIONS = api('/api/v1/velmo/console/sessions');
export const DOCUMENTS = api('/api/v1/velmo/console/documents');
export const CVS = api('/api/v1/cvs');

type Fields = Record<string, unknown>;

/** A session as the service lists it; ended unless `closed_at` is left out and it is open. */
export function session(id: number, fields: Fields = {}): Fields {
  return {
    id,
    title: `Interview ${id}`,
    mode: 'non-coding',
    language: 'en',
    company: '',
    role: '',
    created_at: '2025-03-03T10:00:00Z',
    closed_at: '2025-03-03T11:00:00Z',
    is_open: false,
    summary: `Summary of interview ${id}.`,
    ...fields,
  };
}

export const openOne = (id: number, fields: Fields = {}) =>
  session(id, { closed_at: null, is_open: true, ...fields });

export function doc(id: number, filename: string, fields: Fields = {}): Fields {
  return { id, filename, size: 100, characters: 600, created_at: '2025-03-03T10:00:00Z', ...fields };
}

export function cv(id: number, title: string, fields: Fields = {}): Fields {
  return { id, title, is_primary: false, ats_score: null, created_at: '2025-03-03T10:00:00Z', ...fields };
}

export interface Lists {
  sessions?: Fields[];
  documents?: Fields[];
  cvs?: Fields[];
}

/**
 * Serves the three lists from objects the test may change: what the service "holds" now. Each
 * list answers with its current contents at the time of the request.
 */
export function serveLists(lists: Lists = {}) {
  const held = { sessions: lists.sessions ?? [], documents: lists.documents ?? [], cvs: lists.cvs ?? [] };
  server.use(
    http.get(api('/api/v1/velmo/auth/me'), () => HttpResponse.json({ user: { id: 1, email: EMAIL } })),
    http.get(SESSIONS, () => HttpResponse.json({ sessions: held.sessions })),
    http.get(DOCUMENTS, () => HttpResponse.json({ documents: held.documents })),
    http.get(CVS, () => HttpResponse.json({ items: held.cvs, total: held.cvs.length })),
  );
  return held;
}

function Console() {
  return <p>console of {useParams().id}</p>;
}

/** The dashboard at /dashboard for a signed-in user, waiting until the lists have arrived. */
export async function renderDashboard() {
  storeTokens();
  render(
    <AuthContext>
      <MemoryRouter initialEntries={['/dashboard']}>
        <Routes>
          <Route path="/dashboard" element={<DashboardScreen />} />
          <Route path="/session/:id" element={<Console />} />
        </Routes>
      </MemoryRouter>
    </AuthContext>,
  );
  await screen.findByText(EMAIL);
}

/** Requests of one method whose path is `url`'s, in order. */
export function sentTo(method: string, url: string): Request[] {
  const path = new URL(url).pathname;
  return sent.filter((request) => request.method === method && new URL(request.url).pathname === path);
}
