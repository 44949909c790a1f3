import { ArrowLeft } from 'lucide-react';
import { Link } from 'react-router-dom';

import { GuideBody } from '../shared/help/GuideBody';
import { Logo } from '../shared/Logo';
import './GuideScreen.css';

/** How to use Velmo, open without signing in. */
export function GuideScreen() {
  return (
    <main className="ve-guide-screen">
      <header className="ve-guide-head">
        <Link to="/dashboard" className="ve-icon-button" title="Back" aria-label="Back">
          <ArrowLeft size={18} aria-hidden="true" />
        </Link>
        <Logo size={32} />
        <div>
          <h1 className="ve-guide-title">How to use Velmo</h1>
          <p>Short narrated videos for your first interview</p>
        </div>
      </header>
      <GuideBody />
    </main>
  );
}
