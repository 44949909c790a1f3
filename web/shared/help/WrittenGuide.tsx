import { Check, Lightbulb } from 'lucide-react';

import { GuidePicture } from './GuidePicture';
import { type GuidePoint, type GuideStep, guideSteps, type Picture, TIPS } from './guideSteps';
import './help.css';

/** The written guide: its contents beside one card a step, and the tips. */
export function WrittenGuide() {
  const steps = guideSteps();
  return (
    <div className="ve-written-guide">
      <nav className="ve-guide-contents" aria-label="Guide sections">
        <strong>In this guide</strong>
        <ol>
          {steps.map((step) => (
            <li key={step.id}>
              <a href={`#${step.id}`}>{step.title}</a>
            </li>
          ))}
          <li>
            <a href="#tips">Tips</a>
          </li>
        </ol>
      </nav>
      <div className="ve-guide-steps">
        {steps.map((step, index) => (
          <StepCard key={step.id} step={step} number={index + 1} />
        ))}
        <section id="tips" className="ve-card ve-guide-step" aria-labelledby="tips-heading">
          <h3 id="tips-heading">
            <Lightbulb size={20} aria-hidden="true" /> Tips for a great interview
          </h3>
          <ul className="ve-guide-tips">
            {TIPS.map(({ icon: Icon, title, text }) => (
              <li key={title}>
                <Icon size={18} aria-hidden="true" />
                <span>
                  <strong>{title}</strong> {text}
                </span>
              </li>
            ))}
          </ul>
        </section>
      </div>
    </div>
  );
}

function StepCard({ step, number }: { step: GuideStep; number: number }) {
  const Icon = step.icon;
  const heading = `${step.id}-heading`;
  return (
    <section id={step.id} className="ve-card ve-guide-step" aria-labelledby={heading}>
      <span className="ve-step-badge">Step {number}</span>
      <h3 id={heading}>
        <Icon size={20} aria-hidden="true" /> {step.title}
        {step.time && <span className="ve-step-time">{step.time}</span>}
      </h3>
      <p>{step.intro}</p>
      {step.points && (
        <PictureAndPoints picture={step.picture} points={step.points} beside={step.picture?.narrow} />
      )}
      {step.second && <PictureAndPoints picture={step.second.picture} points={step.second.points} beside />}
      {step.checks && (
        <ul className="ve-guide-checks">
          {step.checks.map((check) => (
            <li key={check}>
              <Check size={16} aria-hidden="true" />
              <span>{check}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function PictureAndPoints({
  picture,
  points,
  beside,
}: {
  picture?: Picture;
  points: GuidePoint[];
  beside?: boolean;
}) {
  const list = (
    <ol className="ve-guide-points">
      {points.map((point, index) => (
        <li key={point.title}>
          <span className="ve-guide-point-number">{index + 1}</span>
          <span>
            <strong>{point.title}</strong> {point.text}
          </span>
        </li>
      ))}
    </ol>
  );
  if (!picture) return list;
  return (
    <div className={beside ? 've-guide-with-picture' : undefined}>
      <GuidePicture picture={picture} />
      {list}
    </div>
  );
}
