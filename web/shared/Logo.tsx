import { useCurrentTheme } from './currentTheme';

interface LogoProps {
  size?: number;
  alt?: string;
  className?: string;
}

export function Logo({ size = 34, alt = '', className = '' }: LogoProps) {
  const theme = useCurrentTheme();
  return (
    <img
      src={theme === 'light' ? '/velmo.svg' : '/velmo-dark.svg'}
      alt={alt}
      width={size}
      height={size}
      draggable={false}
      className={`ve-logo ${className}`.trim()}
      style={{ width: size, height: size, borderRadius: size * 0.22 }}
    />
  );
}
