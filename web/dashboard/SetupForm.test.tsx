import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';

import { resetCaptureHidingForTests } from '../shared/captureHidden';
import { READY_MODEL, server, SPEECH_MODEL } from '../test/server';
import { fakeShell } from '../test/shell';
import { cv, renderDashboard, SESSIONS, sentTo, serveLists } from './dashboardHarness';
import { sessionTitle } from './startInterview';

/** Answers the start with session 42, after `hold` settles when one is given. */
function serveStart(hold?: Promise<void>) {
  const bodies: Record<string, unknown>[] = [];
  server.use(
    http.post(SESSIONS, async ({ request }) => {
      bodies.push((await request.json()) as Record<string, unknown>);
      await hold;
      return HttpResponse.json({ session: { id: 42, is_open: true } }, { status: 201 });
    }),
  );
  return bodies;
}

const start = () => userEvent.click(screen.getByRole('button', { name: 'Start interview' }));

/** The speech model on its way: `percent` done, or as far as `progress.percent` says at each question. */
function serveDownload(progress: { percent: number }) {
  server.use(
    http.get(SPEECH_MODEL, () =>
      HttpResponse.json({
        ...READY_MODEL,
        state: 'downloading',
        percent: progress.percent,
        sentence: `Downloading the speech model: ${progress.percent} %`,
      }),
    ),
  );
}

const setupForm = () => within(screen.getByRole('form', { name: 'New interview' }));

describe('the set-up form', () => {
  it.each([
    [{ title: '', role: 'Engineer', company: 'Acme' }, 'Engineer · Acme'],
    [{ title: '', role: '', company: 'Acme' }, 'Acme'],
    [{ title: '  ', role: '', company: '' }, 'Interview'],
    [{ title: ' Final round ', role: 'Engineer', company: 'Acme' }, 'Final round'],
  ])('names the session %o as %s', (setup, title) => {
    expect(sessionTitle(setup)).toBe(title);
  });

  it('sends every field as set and opens the new session', async () => {
    serveLists({ cvs: [cv(1, 'General', { is_primary: true, ats_score: 81 }), cv(2, 'Data roles')] });
    const bodies = serveStart();
    await renderDashboard();
    await userEvent.type(screen.getByLabelText('Company'), ' Acme ');
    await userEvent.type(screen.getByLabelText('Role'), 'Engineer');
    await userEvent.type(screen.getByLabelText(/^Job description/), 'Builds the payment platform.');
    await userEvent.selectOptions(screen.getByLabelText('CV'), 'Data roles');
    await userEvent.selectOptions(screen.getByLabelText('Interview type'), 'Coding and technical');
    await userEvent.selectOptions(screen.getByLabelText('Language'), 'Deutsch');
    await userEvent.type(screen.getByLabelText(/^Instructions for Velmo/), ' Be brief. ');
    await userEvent.click(screen.getByRole('switch', { name: /Auto-Answer/ }));
    // Outside the desktop app there is nothing to hide from a screen share.
    expect(screen.queryByRole('switch', { name: /Hidden from screen share/ })).toBeNull();
    expect(screen.queryByLabelText('Microphone')).toBeNull();
    await start();

    expect(await screen.findByText('console of 42')).toBeInTheDocument();
    expect(bodies).toEqual([
      {
        title: 'Engineer · Acme',
        mode: 'coding',
        language: 'de',
        client: 'web',
        cv_id: '2',
        company: 'Acme',
        role: 'Engineer',
        job_description: 'Builds the payment platform.',
        instructions: 'Be brief.',
        auto_answer: false,
      },
    ]);
  });

  it.each([
    [
      'the main CV',
      [cv(1, 'Old'), cv(2, 'General', { is_primary: true, ats_score: 74 })],
      'General (main) · ATS 74',
      '2',
    ],
    ['the first CV without a main one', [cv(5, 'First'), cv(6, 'Second')], 'First', '5'],
  ])('chooses %s at first', async (_, cvs, label, id) => {
    serveLists({ cvs });
    const bodies = serveStart();
    await renderDashboard();
    const choice = screen.getByLabelText('CV');
    await waitFor(() => expect(choice).toHaveDisplayValue(label));
    await start();
    await screen.findByText('console of 42');
    expect(bodies[0].cv_id).toBe(id);
  });

  it('leaves the speech model to the sound check, as the browser hears the interview itself', async () => {
    serveLists();
    serveDownload({ percent: 45 });
    await renderDashboard();
    const card = within(screen.getByRole('region', { name: 'Sound check' }));
    expect(await card.findByText(/^Downloading the speech model: 45 %\./)).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('Language'), 'Suomi');
    expect(setupForm().queryByText(/speech model/)).toBeNull();
    expect(screen.getByLabelText('Language')).not.toHaveAccessibleDescription();
  });

  it('without CVs offers the way to add one and sends no CV', async () => {
    serveLists();
    const bodies = serveStart();
    await renderDashboard();
    expect(screen.getByLabelText('CV')).toHaveDisplayValue('No CV yet: add one on localhost:8765');
    expect(screen.getByRole('link', { name: 'Manage CVs' })).toHaveAttribute(
      'href',
      'http://localhost:8765/velmo/cvs',
    );
    await start();
    await screen.findByText('console of 42');
    expect(bodies[0]).not.toHaveProperty('cv_id');
    expect(bodies[0]).toMatchObject({
      title: 'Interview',
      language: 'en',
      mode: 'non-coding',
      auto_answer: true,
    });
  });

  it('picks up a CV added on the web site when the user comes back to the window', async () => {
    const held = serveLists();
    await renderDashboard();
    held.cvs = [cv(9, 'Fresh CV', { is_primary: true })];
    fireEvent.focus(window);
    await waitFor(() => expect(screen.getByLabelText('CV')).toHaveDisplayValue('Fresh CV (main)'));
  });

  it('starts once however often it is pressed, and keeps the form when the service refuses', async () => {
    serveLists();
    let release = () => {};
    const bodies = serveStart(new Promise<void>((resolve) => (release = resolve)));
    await renderDashboard();
    await userEvent.type(screen.getByLabelText('Role'), 'Engineer');
    const button = screen.getByRole('button', { name: 'Start interview' });
    fireEvent.submit(button.closest('form')!);
    fireEvent.submit(button.closest('form')!);
    expect(await screen.findByRole('button', { name: 'Starting…' })).toBeDisabled();
    release();
    await screen.findByText('console of 42');
    expect(bodies).toHaveLength(1);
  });

  it('shows why a start failed and keeps what was typed', async () => {
    serveLists();
    server.use(
      http.post(SESSIONS, () =>
        HttpResponse.json({ detail: 'You have too many open sessions.' }, { status: 429 }),
      ),
    );
    await renderDashboard();
    await userEvent.type(screen.getByLabelText('Role'), 'Engineer');
    await start();
    expect(await screen.findByRole('alert')).toHaveTextContent('You have too many open sessions.');
    expect(screen.getByLabelText('Role')).toHaveValue('Engineer');
    expect(screen.getByRole('button', { name: 'Start interview' })).toBeEnabled();
    expect(sentTo('POST', SESSIONS)).toHaveLength(1);
  });
});

describe('the set-up form in the desktop app', () => {
  function desktop(setHidden: (args: Record<string, unknown>) => unknown = () => true) {
    resetCaptureHidingForTests();
    return fakeShell({
      audio_setup: () => ({
        inputs: ['Built-in Mic', 'USB Headset'],
        default_input: 'Built-in Mic',
        system_audio: true,
      }),
      set_hidden: setHidden,
      is_hidden: () => true,
    });
  }

  it('offers the microphones, keeps the choice for the console and records the client', async () => {
    desktop();
    serveLists();
    const bodies = serveStart();
    await renderDashboard();
    const microphone = screen.getByLabelText('Microphone');
    await waitFor(() => expect(within(microphone).getAllByRole('option')).toHaveLength(3));
    expect(microphone).toHaveDisplayValue('Default (Built-in Mic)');
    await userEvent.selectOptions(microphone, 'USB Headset');
    expect(sessionStorage.getItem('velmo_microphone')).toBe('USB Headset');
    await start();
    await screen.findByText('console of 42');
    expect(bodies[0].client).toBe('desktop');
  });

  it('while the speech model downloads, says how far it is beside the start, and still starts', async () => {
    desktop();
    serveLists();
    const bodies = serveStart();
    const progress = { percent: 45 };
    serveDownload(progress);
    await renderDashboard();
    expect(
      await setupForm().findByText(
        'Downloading the speech model: 45 %. You can start the interview now: typed questions are answered at once, and what Velmo hears is written down once the model is there.',
      ),
    ).toBeInTheDocument();
    progress.percent = 60;
    expect(
      await setupForm().findByText(/^Downloading the speech model: 60 %\./, {}, { timeout: 4000 }),
    ).toBeInTheDocument();
    expect(setupForm().getByRole('progressbar', { name: 'Speech model download' })).toHaveAttribute(
      'value',
      '60',
    );
    await start();
    expect(await screen.findByText('console of 42')).toBeInTheDocument();
    expect(bodies).toHaveLength(1);
  });

  it('says under the language how well Velmo hears it', async () => {
    desktop();
    serveLists();
    await renderDashboard();
    const language = screen.getByLabelText('Language');
    for (const [name, note] of [
      [
        'Suomi',
        "Velmo cannot write down Finnish. Type the interviewer's questions into the box, or choose English as the interview language.",
      ],
      [
        '日本語',
        'Velmo hears Japanese less reliably than English. Check the lines it writes, and type a question it missed.',
      ],
      ['Deutsch', ''],
      ['English', ''],
    ]) {
      await userEvent.selectOptions(language, name);
      if (note) await waitFor(() => expect(language).toHaveAccessibleDescription(note));
      else expect(language).not.toHaveAccessibleDescription();
    }
  });

  it('turns the capture-hidden switch back and says why when the app refuses', async () => {
    desktop(({ hidden }) => {
      if (hidden === false) throw 'Velmo could not change whether its windows can be captured. Try again.';
      return true;
    });
    serveLists();
    await renderDashboard();
    const hidden = screen.getByRole('switch', { name: /Hidden from screen share/ });
    expect(hidden).toBeChecked();
    await userEvent.click(hidden);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Velmo could not change whether its windows can be captured. Try again.',
    );
    expect(hidden).toBeChecked();
  });
});
