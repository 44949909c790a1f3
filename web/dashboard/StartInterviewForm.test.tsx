import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { MemoryRouter, Route, Routes, useParams } from 'react-router-dom';
import { beforeEach, describe, expect, it } from 'vitest';

import { api, server } from '../test/server';
import { storeTokens } from '../test/tokens';
import { sessionTitle } from './startInterview';
import { StartInterviewForm } from './StartInterviewForm';

function Console() {
  return <p>console of {useParams().id}</p>;
}

function renderForm() {
  render(
    <MemoryRouter initialEntries={['/dashboard']}>
      <Routes>
        <Route path="/dashboard" element={<StartInterviewForm />} />
        <Route path="/session/:id" element={<Console />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('starting an interview', () => {
  beforeEach(() => storeTokens());

  it.each([
    [{ title: '', role: 'Engineer', company: 'Acme' }, 'Engineer · Acme'],
    [{ title: '', role: '', company: 'Acme' }, 'Acme'],
    [{ title: '  ', role: '', company: '' }, 'Interview'],
    [{ title: ' Final round ', role: 'Engineer', company: 'Acme' }, 'Final round'],
  ])('names the session %o as %s', (setup, title) => {
    expect(sessionTitle(setup)).toBe(title);
  });

  it('creates the session with what was typed and opens its console', async () => {
    let body: Record<string, unknown> = {};
    server.use(
      http.post(api('/api/v1/velmo/console/sessions'), async ({ request }) => {
        body = (await request.json()) as Record<string, unknown>;
        return HttpResponse.json({ session: { id: 42, status: 'open' } }, { status: 201 });
      }),
    );
    renderForm();
    await userEvent.type(screen.getByLabelText('Role'), ' Engineer ');
    await userEvent.type(screen.getByLabelText('Company'), 'Acme');
    await userEvent.click(screen.getByRole('switch'));
    await userEvent.click(screen.getByRole('button', { name: 'Start interview' }));
    expect(await screen.findByText('console of 42')).toBeInTheDocument();
    expect(body).toMatchObject({
      title: 'Engineer · Acme',
      mode: 'non-coding',
      client: 'web',
      role: 'Engineer',
      auto_answer: false,
    });
    expect(body).not.toHaveProperty('job_description');
  });

  it('keeps the form and shows the reason when the service refuses', async () => {
    server.use(
      http.post(api('/api/v1/velmo/console/sessions'), () =>
        HttpResponse.json({ detail: 'You have too many open sessions.' }, { status: 429 }),
      ),
    );
    renderForm();
    await userEvent.type(screen.getByLabelText('Role'), 'Engineer');
    await userEvent.click(screen.getByRole('button', { name: 'Start interview' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('You have too many open sessions.');
    expect(screen.getByLabelText('Role')).toHaveValue('Engineer');
    expect(screen.getByRole('button', { name: 'Start interview' })).toBeEnabled();
  });
});
