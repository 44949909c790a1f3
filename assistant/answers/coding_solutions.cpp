// The solutions behind coding_shape_code(), one block a shape.
#include <map>
#include <string>

#include "assistant/answers/coding_shapes.h"

namespace velmo::assistant {
namespace {

using Table = std::map<std::pair<std::string_view, std::string_view>, std::string_view>;

// Assembles one Java program from three pieces: the imports, the members of class Solution, and
// the statements of its main method. The pieces are joined as they are, with no indenting,
// trimming or checking, so body must already be indented by four spaces and main by eight, and
// each must end with a newline; otherwise the closing braces would land on the last statement's
// line. The views are only read during the call, and the returned string owns its copy of the
// text, so the arguments need to last no longer than the call itself.
std::string java_class(std::string_view imports, std::string_view body, std::string_view main) {
  // The extra newline leaves a blank line between the imports and the class, and is skipped for
  // empty imports so that the program starts directly with the class. The reverse_string program
  // therefore begins at "public class Solution {", while two_sum has its import, a blank line and
  // then the class. The newline before main separates it from the body in the same way. The first
  // operand is made a std::string because two string views cannot be joined with +.
  return std::string(imports) + (imports.empty() ? "" : "\n") + "public class Solution {\n" +
         std::string(body) + "\n    public static void main(String[] args) {\n" + std::string(main) +
         "    }\n}\n";
}

// Holds the stored solutions other than Java's, keyed by shape name and then by language tag. The
// shape half must equal a name in kShapes, since coding_shape_code() looks the text up by that
// name; a mismatch raises no error, and the reader simply gets the generic skeleton. Thirteen
// shapes have python, script, cpp and go texts, duplicates has an sql one as well, and
// second_highest and top_customers exist in sql only. A "java" row here would never be read,
// because coding_solution() sends that tag to java_table().
const Table& table() {
  // Each text starts with the newline after its opening delimiter, which coding_shape_code()
  // removes, and ends with another, which keeps the reply's closing fence on its own line. The
  // marks « and » belong in script rows only, as the other texts are returned unfiltered. No text
  // may contain a closing parenthesis, underscore and double quote in a row, since that ends the
  // raw string. The map is built on the first call and kept. If two rows had the same key, the
  // first would stay and the second would be dropped silently.
  static const Table t = {
      // Reverse a linked list.
      {{"reverse_linked_list", "python"}, R"_(
class Node:
    def __init__(self, value, next=None):
        self.value = value
        self.next = next


def reverse_list(head):
    previous = None
    while head:
        following = head.next
        head.next = previous
        previous = head
        head = following
    return previous


if __name__ == "__main__":
    node = reverse_list(Node(1, Node(2, Node(3))))
    while node:
        print(node.value, end=" ")
        node = node.next
    print()
)_"},
      {{"reverse_linked_list", "script"}, R"_(
class ListNode {
  «value: number;»
  «next: ListNode | null;»
  constructor(value«: number», next«: ListNode | null» = null) {
    this.value = value;
    this.next = next;
  }
}

function reverseList(head«: ListNode | null»)«: ListNode | null» {
  let previous«: ListNode | null» = null;
  while (head) {
    const following = head.next;
    head.next = previous;
    previous = head;
    head = following;
  }
  return previous;
}

const values«: number[]» = [];
for (let node = reverseList(new ListNode(1, new ListNode(2, new ListNode(3)))); node; node = node.next) {
  values.push(node.value);
}
console.log(values.join(" "));
)_"},
      {{"reverse_linked_list", "cpp"}, R"_(
#include <iostream>
#include <memory>
#include <utility>

struct Node {
  int value;
  std::unique_ptr<Node> next;
};

std::unique_ptr<Node> reverse_list(std::unique_ptr<Node> head) {
  std::unique_ptr<Node> previous;
  while (head) {
    std::unique_ptr<Node> following = std::move(head->next);
    head->next = std::move(previous);
    previous = std::move(head);
    head = std::move(following);
  }
  return previous;
}

int main() {
  std::unique_ptr<Node> head;
  for (int v : {3, 2, 1}) head = std::make_unique<Node>(Node{v, std::move(head)});
  for (auto node = reverse_list(std::move(head)); node; node = std::move(node->next)) std::cout << node->value << ' ';
  std::cout << '\n';
}
)_"},
      {{"reverse_linked_list", "go"}, R"_(
package main

import "fmt"

type Node struct {
	Value int
	Next  *Node
}

func reverseList(head *Node) *Node {
	var previous *Node
	for head != nil {
		following := head.Next
		head.Next = previous
		previous = head
		head = following
	}
	return previous
}

func main() {
	head := &Node{1, &Node{2, &Node{3, nil}}}
	for node := reverseList(head); node != nil; node = node.Next {
		fmt.Print(node.Value, " ")
	}
	fmt.Println()
}
)_"},
      // Reverse a string.
      {{"reverse_string", "python"}, R"_(
def reverse_string(text: str) -> str:
    return text[::-1]


if __name__ == "__main__":
    print(reverse_string("interview"))
)_"},
      {{"reverse_string", "script"}, R"_(
function reverseString(text«: string»)«: string» {
  return Array.from(text).reverse().join("");
}

console.log(reverseString("interview"));
)_"},
      {{"reverse_string", "cpp"}, R"_(
#include <algorithm>
#include <iostream>
#include <string>

std::string reverse_string(std::string text) {
  std::reverse(text.begin(), text.end());
  return text;
}

int main() { std::cout << reverse_string("interview") << '\n'; }
)_"},
      {{"reverse_string", "go"}, R"_(
package main

import "fmt"

func reverseString(text string) string {
	runes := []rune(text)
	for i, j := 0, len(runes)-1; i < j; i, j = i+1, j-1 {
		runes[i], runes[j] = runes[j], runes[i]
	}
	return string(runes)
}

func main() {
	fmt.Println(reverseString("interview"))
}
)_"},
      // Palindrome.
      {{"palindrome", "python"}, R"_(
def is_palindrome(text: str) -> bool:
    letters = [c.lower() for c in text if c.isalnum()]
    left, right = 0, len(letters) - 1
    while left < right:
        if letters[left] != letters[right]:
            return False
        left += 1
        right -= 1
    return True


if __name__ == "__main__":
    print(is_palindrome("A man, a plan, a canal: Panama"))
)_"},
      {{"palindrome", "script"}, R"_(
function isPalindrome(text«: string»)«: boolean» {
  const letters = Array.from(text.toLowerCase()).filter((c) => /[a-z0-9]/.test(c));
  for (let left = 0, right = letters.length - 1; left < right; left++, right--) {
    if (letters[left] !== letters[right]) return false;
  }
  return true;
}

console.log(isPalindrome("A man, a plan, a canal: Panama"));
)_"},
      {{"palindrome", "cpp"}, R"_(
#include <cctype>
#include <iostream>
#include <string>

bool is_palindrome(const std::string& text) {
  std::string letters;
  for (unsigned char c : text)
    if (std::isalnum(c)) letters += static_cast<char>(std::tolower(c));
  for (std::size_t left = 0, right = letters.size(); left + 1 < right; ++left, --right)
    if (letters[left] != letters[right - 1]) return false;
  return true;
}

int main() { std::cout << std::boolalpha << is_palindrome("A man, a plan, a canal: Panama") << '\n'; }
)_"},
      {{"palindrome", "go"}, R"_(
package main

import (
	"fmt"
	"strings"
	"unicode"
)

func isPalindrome(text string) bool {
	var letters []rune
	for _, r := range strings.ToLower(text) {
		if unicode.IsLetter(r) || unicode.IsDigit(r) {
			letters = append(letters, r)
		}
	}
	for i, j := 0, len(letters)-1; i < j; i, j = i+1, j-1 {
		if letters[i] != letters[j] {
			return false
		}
	}
	return true
}

func main() {
	fmt.Println(isPalindrome("A man, a plan, a canal: Panama"))
}
)_"},
      // Fibonacci.
      {{"fibonacci", "python"}, R"_(
def fibonacci(n: int) -> int:
    if n < 0:
        raise ValueError("n must not be negative")
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a


if __name__ == "__main__":
    print([fibonacci(i) for i in range(10)])
)_"},
      {{"fibonacci", "script"}, R"_(
function fibonacci(n«: number»)«: number» {
  if (n < 0) throw new RangeError("n must not be negative");
  let a = 0;
  let b = 1;
  for (let i = 0; i < n; i++) [a, b] = [b, a + b];
  return a;
}

console.log(Array.from({ length: 10 }, (_, i) => fibonacci(i)));
)_"},
      {{"fibonacci", "cpp"}, R"_(
#include <cstdint>
#include <iostream>
#include <stdexcept>

std::uint64_t fibonacci(int n) {
  if (n < 0) throw std::invalid_argument("n must not be negative");
  std::uint64_t a = 0, b = 1;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  return a;
}

int main() {
  for (int i = 0; i < 10; ++i) std::cout << fibonacci(i) << ' ';
  std::cout << '\n';
}
)_"},
      {{"fibonacci", "go"}, R"_(
package main

import (
	"errors"
	"fmt"
)

func fibonacci(n int) (uint64, error) {
	if n < 0 {
		return 0, errors.New("n must not be negative")
	}
	var a, b uint64 = 0, 1
	for i := 0; i < n; i++ {
		a, b = b, a+b
	}
	return a, nil
}

func main() {
	for i := 0; i < 10; i++ {
		f, _ := fibonacci(i)
		fmt.Print(f, " ")
	}
	fmt.Println()
}
)_"},
      // Two sum.
      {{"two_sum", "python"}, R"_(
def two_sum(numbers: list[int], target: int) -> tuple[int, int] | None:
    seen: dict[int, int] = {}
    for i, value in enumerate(numbers):
        if target - value in seen:
            return seen[target - value], i
        seen[value] = i
    return None


if __name__ == "__main__":
    print(two_sum([2, 7, 11, 15], 9))
)_"},
      {{"two_sum", "script"}, R"_(
function twoSum(numbers«: number[]», target«: number»)«: [number, number] | null» {
  const seen = new Map«<number, number>»();
  for (let i = 0; i < numbers.length; i++) {
    const j = seen.get(target - numbers[i]);
    if (j !== undefined) return [j, i];
    seen.set(numbers[i], i);
  }
  return null;
}

console.log(twoSum([2, 7, 11, 15], 9));
)_"},
      {{"two_sum", "cpp"}, R"_(
#include <iostream>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

std::optional<std::pair<int, int>> two_sum(const std::vector<int>& numbers, int target) {
  std::unordered_map<int, int> seen;
  for (int i = 0; i < static_cast<int>(numbers.size()); ++i) {
    if (auto it = seen.find(target - numbers[i]); it != seen.end()) return std::make_pair(it->second, i);
    seen[numbers[i]] = i;
  }
  return std::nullopt;
}

int main() {
  if (auto pair = two_sum({2, 7, 11, 15}, 9)) std::cout << pair->first << ' ' << pair->second << '\n';
}
)_"},
      {{"two_sum", "go"}, R"_(
package main

import "fmt"

func twoSum(numbers []int, target int) (int, int, bool) {
	seen := map[int]int{}
	for i, v := range numbers {
		if j, ok := seen[target-v]; ok {
			return j, i, true
		}
		seen[v] = i
	}
	return 0, 0, false
}

func main() {
	fmt.Println(twoSum([]int{2, 7, 11, 15}, 9))
}
)_"},
      // Binary search.
      {{"binary_search", "python"}, R"_(
def binary_search(items: list[int], target: int) -> int:
    low, high = 0, len(items) - 1
    while low <= high:
        mid = (low + high) // 2
        if items[mid] == target:
            return mid
        if items[mid] < target:
            low = mid + 1
        else:
            high = mid - 1
    return -1


if __name__ == "__main__":
    print(binary_search([1, 3, 5, 7, 9, 11], 7))
)_"},
      {{"binary_search", "script"}, R"_(
function binarySearch(items«: number[]», target«: number»)«: number» {
  let low = 0;
  let high = items.length - 1;
  while (low <= high) {
    const mid = Math.floor((low + high) / 2);
    if (items[mid] === target) return mid;
    if (items[mid] < target) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}

console.log(binarySearch([1, 3, 5, 7, 9, 11], 7));
)_"},
      {{"binary_search", "cpp"}, R"_(
#include <iostream>
#include <vector>

int binary_search(const std::vector<int>& items, int target) {
  int low = 0, high = static_cast<int>(items.size()) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    if (items[mid] == target) return mid;
    if (items[mid] < target)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

int main() { std::cout << binary_search({1, 3, 5, 7, 9, 11}, 7) << '\n'; }
)_"},
      {{"binary_search", "go"}, R"_(
package main

import "fmt"

func binarySearch(items []int, target int) int {
	low, high := 0, len(items)-1
	for low <= high {
		mid := low + (high-low)/2
		switch {
		case items[mid] == target:
			return mid
		case items[mid] < target:
			low = mid + 1
		default:
			high = mid - 1
		}
	}
	return -1
}

func main() {
	fmt.Println(binarySearch([]int{1, 3, 5, 7, 9, 11}, 7))
}
)_"},
      // Merge two sorted arrays.
      {{"merge_sorted", "python"}, R"_(
def merge_sorted(a: list[int], b: list[int]) -> list[int]:
    merged, i, j = [], 0, 0
    while i < len(a) and j < len(b):
        if a[i] <= b[j]:
            merged.append(a[i])
            i += 1
        else:
            merged.append(b[j])
            j += 1
    return merged + a[i:] + b[j:]


if __name__ == "__main__":
    print(merge_sorted([1, 4, 9], [2, 3, 10]))
)_"},
      {{"merge_sorted", "script"}, R"_(
function mergeSorted(a«: number[]», b«: number[]»)«: number[]» {
  const merged«: number[]» = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) merged.push(a[i] <= b[j] ? a[i++] : b[j++]);
  return merged.concat(a.slice(i), b.slice(j));
}

console.log(mergeSorted([1, 4, 9], [2, 3, 10]));
)_"},
      {{"merge_sorted", "cpp"}, R"_(
#include <iostream>
#include <vector>

std::vector<int> merge_sorted(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> merged;
  merged.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) merged.push_back(a[i] <= b[j] ? a[i++] : b[j++]);
  merged.insert(merged.end(), a.begin() + static_cast<long>(i), a.end());
  merged.insert(merged.end(), b.begin() + static_cast<long>(j), b.end());
  return merged;
}

int main() {
  for (int x : merge_sorted({1, 4, 9}, {2, 3, 10})) std::cout << x << ' ';
  std::cout << '\n';
}
)_"},
      {{"merge_sorted", "go"}, R"_(
package main

import "fmt"

func mergeSorted(a, b []int) []int {
	merged := make([]int, 0, len(a)+len(b))
	i, j := 0, 0
	for i < len(a) && j < len(b) {
		if a[i] <= b[j] {
			merged = append(merged, a[i])
			i++
		} else {
			merged = append(merged, b[j])
			j++
		}
	}
	merged = append(merged, a[i:]...)
	return append(merged, b[j:]...)
}

func main() {
	fmt.Println(mergeSorted([]int{1, 4, 9}, []int{2, 3, 10}))
}
)_"},
      // Duplicates.
      {{"duplicates", "python"}, R"_(
def find_duplicates(items: list[int]) -> list[int]:
    seen, reported, duplicates = set(), set(), []
    for item in items:
        if item in seen and item not in reported:
            duplicates.append(item)
            reported.add(item)
        seen.add(item)
    return duplicates


if __name__ == "__main__":
    print(find_duplicates([3, 1, 3, 2, 1, 5]))
)_"},
      {{"duplicates", "script"}, R"_(
function findDuplicates(items«: number[]»)«: number[]» {
  const seen = new Set«<number>»();
  const duplicates = new Set«<number>»();
  for (const item of items) {
    if (seen.has(item)) duplicates.add(item);
    seen.add(item);
  }
  return [...duplicates];
}

console.log(findDuplicates([3, 1, 3, 2, 1, 5]));
)_"},
      {{"duplicates", "cpp"}, R"_(
#include <iostream>
#include <unordered_set>
#include <vector>

std::vector<int> find_duplicates(const std::vector<int>& items) {
  std::unordered_set<int> seen, reported;
  std::vector<int> duplicates;
  for (int item : items)
    if (!seen.insert(item).second && reported.insert(item).second) duplicates.push_back(item);
  return duplicates;
}

int main() {
  for (int x : find_duplicates({3, 1, 3, 2, 1, 5})) std::cout << x << ' ';
  std::cout << '\n';
}
)_"},
      {{"duplicates", "go"}, R"_(
package main

import "fmt"

func findDuplicates(items []int) []int {
	seen := map[int]bool{}
	reported := map[int]bool{}
	var duplicates []int
	for _, item := range items {
		if seen[item] && !reported[item] {
			duplicates = append(duplicates, item)
			reported[item] = true
		}
		seen[item] = true
	}
	return duplicates
}

func main() {
	fmt.Println(findDuplicates([]int{3, 1, 3, 2, 1, 5}))
}
)_"},
      {{"duplicates", "sql"}, R"_(
SELECT email, COUNT(*) AS times
FROM users
GROUP BY email
HAVING COUNT(*) > 1
ORDER BY times DESC;
)_"},
      // Anagram.
      {{"anagram", "python"}, R"_(
from collections import Counter


def is_anagram(a: str, b: str) -> bool:
    def letters(s: str) -> Counter:
        return Counter(c.lower() for c in s if c.isalnum())

    return letters(a) == letters(b)


if __name__ == "__main__":
    print(is_anagram("listen", "silent"))
)_"},
      {{"anagram", "script"}, R"_(
function letters(s«: string»)«: string» {
  return Array.from(s.toLowerCase())
    .filter((c) => /[a-z0-9]/.test(c))
    .sort()
    .join("");
}

function isAnagram(a«: string», b«: string»)«: boolean» {
  return letters(a) === letters(b);
}

console.log(isAnagram("listen", "silent"));
)_"},
      {{"anagram", "cpp"}, R"_(
#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

std::string letters(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  std::sort(out.begin(), out.end());
  return out;
}

bool is_anagram(const std::string& a, const std::string& b) { return letters(a) == letters(b); }

int main() { std::cout << std::boolalpha << is_anagram("listen", "silent") << '\n'; }
)_"},
      {{"anagram", "go"}, R"_(
package main

import (
	"fmt"
	"sort"
	"strings"
	"unicode"
)

func letters(s string) string {
	var out []rune
	for _, r := range strings.ToLower(s) {
		if unicode.IsLetter(r) || unicode.IsDigit(r) {
			out = append(out, r)
		}
	}
	sort.Slice(out, func(i, j int) bool { return out[i] < out[j] })
	return string(out)
}

func isAnagram(a, b string) bool {
	return letters(a) == letters(b)
}

func main() {
	fmt.Println(isAnagram("listen", "silent"))
}
)_"},
      // FizzBuzz.
      {{"fizzbuzz", "python"}, R"_(
def fizzbuzz(n: int) -> list[str]:
    out = []
    for i in range(1, n + 1):
        word = ("Fizz" if i % 3 == 0 else "") + ("Buzz" if i % 5 == 0 else "")
        out.append(word or str(i))
    return out


if __name__ == "__main__":
    print("\n".join(fizzbuzz(15)))
)_"},
      {{"fizzbuzz", "script"}, R"_(
function fizzBuzz(n«: number»)«: string[]» {
  const out«: string[]» = [];
  for (let i = 1; i <= n; i++) {
    const word = (i % 3 === 0 ? "Fizz" : "") + (i % 5 === 0 ? "Buzz" : "");
    out.push(word || String(i));
  }
  return out;
}

console.log(fizzBuzz(15).join("\n"));
)_"},
      {{"fizzbuzz", "cpp"}, R"_(
#include <iostream>
#include <string>
#include <vector>

std::vector<std::string> fizz_buzz(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) {
    std::string word = std::string(i % 3 == 0 ? "Fizz" : "") + (i % 5 == 0 ? "Buzz" : "");
    out.push_back(word.empty() ? std::to_string(i) : word);
  }
  return out;
}

int main() {
  for (const auto& line : fizz_buzz(15)) std::cout << line << '\n';
}
)_"},
      {{"fizzbuzz", "go"}, R"_(
package main

import (
	"fmt"
	"strconv"
)

func fizzBuzz(n int) []string {
	out := make([]string, 0, n)
	for i := 1; i <= n; i++ {
		word := ""
		if i%3 == 0 {
			word += "Fizz"
		}
		if i%5 == 0 {
			word += "Buzz"
		}
		if word == "" {
			word = strconv.Itoa(i)
		}
		out = append(out, word)
	}
	return out
}

func main() {
	for _, line := range fizzBuzz(15) {
		fmt.Println(line)
	}
}
)_"},
      // Balanced brackets.
      {{"balanced_brackets", "python"}, R"_(
def is_balanced(text: str) -> bool:
    pairs = {")": "(", "]": "[", "}": "{"}
    stack = []
    for c in text:
        if c in "([{":
            stack.append(c)
        elif c in pairs:
            if not stack or stack.pop() != pairs[c]:
                return False
    return not stack


if __name__ == "__main__":
    print(is_balanced("{[()()]}"), is_balanced("([)]"))
)_"},
      {{"balanced_brackets", "script"}, R"_(
function isBalanced(text«: string»)«: boolean» {
  const pairs«: Record<string, string>» = { ")": "(", "]": "[", "}": "{" };
  const stack«: string[]» = [];
  for (const c of text) {
    if ("([{".includes(c)) stack.push(c);
    else if (c in pairs && stack.pop() !== pairs[c]) return false;
  }
  return stack.length === 0;
}

console.log(isBalanced("{[()()]}"), isBalanced("([)]"));
)_"},
      {{"balanced_brackets", "cpp"}, R"_(
#include <iostream>
#include <stack>
#include <string>

bool is_balanced(const std::string& text) {
  std::stack<char> open;
  for (char c : text) {
    if (c == '(' || c == '[' || c == '{') {
      open.push(c);
    } else if (c == ')' || c == ']' || c == '}') {
      const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (open.empty() || open.top() != want) return false;
      open.pop();
    }
  }
  return open.empty();
}

int main() { std::cout << std::boolalpha << is_balanced("{[()()]}") << ' ' << is_balanced("([)]") << '\n'; }
)_"},
      {{"balanced_brackets", "go"}, R"_(
package main

import "fmt"

func isBalanced(text string) bool {
	pairs := map[rune]rune{')': '(', ']': '[', '}': '{'}
	var stack []rune
	for _, r := range text {
		switch r {
		case '(', '[', '{':
			stack = append(stack, r)
		case ')', ']', '}':
			if len(stack) == 0 || stack[len(stack)-1] != pairs[r] {
				return false
			}
			stack = stack[:len(stack)-1]
		}
	}
	return len(stack) == 0
}

func main() {
	fmt.Println(isBalanced("{[()()]}"), isBalanced("([)]"))
}
)_"},
      // Maximum subarray.
      {{"max_subarray", "python"}, R"_(
def max_subarray(numbers: list[int]) -> int:
    if not numbers:
        raise ValueError("numbers must not be empty")
    best = current = numbers[0]
    for value in numbers[1:]:
        current = max(value, current + value)
        best = max(best, current)
    return best


if __name__ == "__main__":
    print(max_subarray([-2, 1, -3, 4, -1, 2, 1, -5, 4]))
)_"},
      {{"max_subarray", "script"}, R"_(
function maxSubarray(numbers«: number[]»)«: number» {
  if (numbers.length === 0) throw new RangeError("numbers must not be empty");
  let best = numbers[0];
  let current = numbers[0];
  for (const value of numbers.slice(1)) {
    current = Math.max(value, current + value);
    best = Math.max(best, current);
  }
  return best;
}

console.log(maxSubarray([-2, 1, -3, 4, -1, 2, 1, -5, 4]));
)_"},
      {{"max_subarray", "cpp"}, R"_(
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <vector>

int max_subarray(const std::vector<int>& numbers) {
  if (numbers.empty()) throw std::invalid_argument("numbers must not be empty");
  int best = numbers[0], current = numbers[0];
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    current = std::max(numbers[i], current + numbers[i]);
    best = std::max(best, current);
  }
  return best;
}

int main() { std::cout << max_subarray({-2, 1, -3, 4, -1, 2, 1, -5, 4}) << '\n'; }
)_"},
      {{"max_subarray", "go"}, R"_(
package main

import (
	"errors"
	"fmt"
)

func maxSubarray(numbers []int) (int, error) {
	if len(numbers) == 0 {
		return 0, errors.New("numbers must not be empty")
	}
	best, current := numbers[0], numbers[0]
	for _, v := range numbers[1:] {
		if current+v > v {
			current += v
		} else {
			current = v
		}
		if current > best {
			best = current
		}
	}
	return best, nil
}

func main() {
	fmt.Println(maxSubarray([]int{-2, 1, -3, 4, -1, 2, 1, -5, 4}))
}
)_"},
      // LRU cache.
      {{"lru_cache", "python"}, R"_(
from collections import OrderedDict


class LRUCache:
    def __init__(self, capacity: int):
        self.capacity = capacity
        self.items: OrderedDict[int, int] = OrderedDict()

    def get(self, key: int) -> int:
        if key not in self.items:
            return -1
        self.items.move_to_end(key)
        return self.items[key]

    def put(self, key: int, value: int) -> None:
        self.items[key] = value
        self.items.move_to_end(key)
        if len(self.items) > self.capacity:
            self.items.popitem(last=False)


if __name__ == "__main__":
    cache = LRUCache(2)
    cache.put(1, 1)
    cache.put(2, 2)
    cache.get(1)
    cache.put(3, 3)  # evicts key 2
    print(cache.get(2), cache.get(1), cache.get(3))
)_"},
      {{"lru_cache", "script"}, R"_(
class LRUCache {
  «private readonly »items = new Map«<number, number>»();
  «private readonly »capacity«: number»;

  constructor(capacity«: number») {
    this.capacity = capacity;
  }

  get(key«: number»)«: number» {
    const value = this.items.get(key);
    if (value === undefined) return -1;
    this.items.delete(key);
    this.items.set(key, value);
    return value;
  }

  put(key«: number», value«: number»)«: void» {
    this.items.delete(key);
    this.items.set(key, value);
    if (this.items.size > this.capacity) this.items.delete(this.items.keys().next().value«!»);
  }
}

const cache = new LRUCache(2);
cache.put(1, 1);
cache.put(2, 2);
cache.get(1);
cache.put(3, 3); // evicts key 2
console.log(cache.get(2), cache.get(1), cache.get(3));
)_"},
      {{"lru_cache", "cpp"}, R"_(
#include <iostream>
#include <list>
#include <unordered_map>
#include <utility>

class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

  int get(int key) {
    auto it = index_.find(key);
    if (it == index_.end()) return -1;
    order_.splice(order_.begin(), order_, it->second);  // now the most recently used
    return it->second->second;
  }

  void put(int key, int value) {
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = value;
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    order_.emplace_front(key, value);
    index_[key] = order_.begin();
    if (order_.size() > capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  std::size_t capacity_;
  std::list<std::pair<int, int>> order_;
  std::unordered_map<int, std::list<std::pair<int, int>>::iterator> index_;
};

int main() {
  LruCache cache(2);
  cache.put(1, 1);
  cache.put(2, 2);
  cache.get(1);
  cache.put(3, 3);  // evicts key 2
  std::cout << cache.get(2) << ' ' << cache.get(1) << ' ' << cache.get(3) << '\n';
}
)_"},
      {{"lru_cache", "go"}, R"_(
package main

import (
	"container/list"
	"fmt"
)

type entry struct{ key, value int }

type LRUCache struct {
	capacity int
	order    *list.List
	index    map[int]*list.Element
}

func NewLRUCache(capacity int) *LRUCache {
	return &LRUCache{capacity, list.New(), map[int]*list.Element{}}
}

func (c *LRUCache) Get(key int) int {
	e, ok := c.index[key]
	if !ok {
		return -1
	}
	c.order.MoveToFront(e)
	return e.Value.(*entry).value
}

func (c *LRUCache) Put(key, value int) {
	if e, ok := c.index[key]; ok {
		e.Value.(*entry).value = value
		c.order.MoveToFront(e)
		return
	}
	c.index[key] = c.order.PushFront(&entry{key, value})
	if c.order.Len() > c.capacity {
		oldest := c.order.Back()
		c.order.Remove(oldest)
		delete(c.index, oldest.Value.(*entry).key)
	}
}

func main() {
	cache := NewLRUCache(2)
	cache.Put(1, 1)
	cache.Put(2, 2)
	cache.Get(1)
	cache.Put(3, 3) // evicts key 2
	fmt.Println(cache.Get(2), cache.Get(1), cache.Get(3))
}
)_"},
      // SQL.
      {{"second_highest", "sql"}, R"_(
SELECT MAX(salary) AS second_highest_salary
FROM employees
WHERE salary < (SELECT MAX(salary) FROM employees);
)_"},
      {{"top_customers", "sql"}, R"_(
SELECT c.id, c.name, SUM(o.amount) AS total_spent
FROM customers AS c
JOIN orders AS o ON o.customer_id = c.id
GROUP BY c.id, c.name
ORDER BY total_spent DESC
LIMIT 10;
)_"},
  };
  // Some orderings inside these texts carry the algorithm. The list reversal saves the next node
  // before turning the pointer, or the rest of the list would be lost. Two sum looks up the
  // complement before storing the current value, so an element never pairs with itself: for 2, 7,
  // 11, 15 and target 9 it stores 2 at index 0, finds it again from 7, and returns 0 and 1. The
  // C++ cache erases the index entry before popping the list, because the key is read from that
  // last node.
  return t;
}

// Java's solutions are written as a class body and a main body, wrapped alike.
struct JavaSolution {
  // body holds the static members of class Solution and main the statements that print an example.
  // Unlike the texts in table(), a body starts right after its delimiter with no leading newline,
  // because it follows the class line directly and an extra newline would show as a blank line
  // inside the program. imports is either empty or ends with a newline. Members must be static,
  // since main uses them without creating a Solution object. The views own nothing, so they must
  // refer to text that lasts as long as the table, as the literals below do.
  std::string_view imports, body, main;
};

// Keyed by shape name alone, as the language is fixed. second_highest and top_customers have no
// row, so a Java request for one of them gets an empty view from coding_solution() and ends as a
// Java skeleton in coding_answer(). The rows are parts and not finished programs; they reach a
// reader only after java_class() has joined them. A row added here is picked up by
// coding_solution() with no other change, provided its name is in kShapes and coding_shape_of()
// has a rule that returns it.
const std::map<std::string_view, JavaSolution>& java_table() {
  // The sample runs can be followed by hand. Binary search for 7 in 1, 3, 5, 7, 9, 11 looks at
  // index 2, moves low to 3, looks at index 4, moves high to 3 and returns 3. The subarray text
  // goes through the running sums -2, 1, -2, 4, 3, 5, 6, 1, 5 and returns 6; starting from the
  // first element instead of 0 lets an all-negative input return its largest value. The duplicates
  // text uses a LinkedHashSet, so 3, 1, 3, 2, 1, 5 gives 3 and then 1, in the order the repeats
  // appear.
  static const std::map<std::string_view, JavaSolution> t = {
      {"reverse_linked_list",
       {"", R"_(    static class Node {
        int value;
        Node next;

        Node(int value, Node next) {
            this.value = value;
            this.next = next;
        }
    }

    static Node reverseList(Node head) {
        Node previous = null;
        while (head != null) {
            Node following = head.next;
            head.next = previous;
            previous = head;
            head = following;
        }
        return previous;
    }
)_",
        R"_(        for (Node node = reverseList(new Node(1, new Node(2, new Node(3, null)))); node != null; node = node.next) {
            System.out.print(node.value + " ");
        }
        System.out.println();
)_"}},
      {"reverse_string",
       {"", R"_(    static String reverseString(String text) {
        return new StringBuilder(text).reverse().toString();
    }
)_",
        "        System.out.println(reverseString(\"interview\"));\n"}},
      {"palindrome",
       {"", R"_(    static boolean isPalindrome(String text) {
        String letters = text.toLowerCase().replaceAll("[^a-z0-9]", "");
        for (int left = 0, right = letters.length() - 1; left < right; left++, right--) {
            if (letters.charAt(left) != letters.charAt(right)) return false;
        }
        return true;
    }
)_",
        "        System.out.println(isPalindrome(\"A man, a plan, a canal: Panama\"));\n"}},
      {"fibonacci",
       {"", R"_(    static long fibonacci(int n) {
        if (n < 0) throw new IllegalArgumentException("n must not be negative");
        long a = 0, b = 1;
        for (int i = 0; i < n; i++) {
            long next = a + b;
            a = b;
            b = next;
        }
        return a;
    }
)_",
        "        for (int i = 0; i < 10; i++) System.out.print(fibonacci(i) + \" \");\n        "
        "System.out.println();\n"}},
      {"two_sum",
       {"import java.util.*;\n", R"_(    static int[] twoSum(int[] numbers, int target) {
        Map<Integer, Integer> seen = new HashMap<>();
        for (int i = 0; i < numbers.length; i++) {
            Integer j = seen.get(target - numbers[i]);
            if (j != null) return new int[] {j, i};
            seen.put(numbers[i], i);
        }
        return null;
    }
)_",
        "        System.out.println(Arrays.toString(twoSum(new int[] {2, 7, 11, 15}, 9)));\n"}},
      {"binary_search",
       {"", R"_(    static int binarySearch(int[] items, int target) {
        int low = 0, high = items.length - 1;
        while (low <= high) {
            int mid = low + (high - low) / 2;
            if (items[mid] == target) return mid;
            if (items[mid] < target) low = mid + 1;
            else high = mid - 1;
        }
        return -1;
    }
)_",
        "        System.out.println(binarySearch(new int[] {1, 3, 5, 7, 9, 11}, 7));\n"}},
      {"merge_sorted",
       {"import java.util.*;\n", R"_(    static int[] mergeSorted(int[] a, int[] b) {
        int[] merged = new int[a.length + b.length];
        int i = 0, j = 0, k = 0;
        while (i < a.length && j < b.length) merged[k++] = a[i] <= b[j] ? a[i++] : b[j++];
        while (i < a.length) merged[k++] = a[i++];
        while (j < b.length) merged[k++] = b[j++];
        return merged;
    }
)_",
        "        System.out.println(Arrays.toString(mergeSorted(new int[] {1, 4, 9}, new int[] {2, 3, "
        "10})));\n"}},
      {"duplicates",
       {"import java.util.*;\n", R"_(    static List<Integer> findDuplicates(int[] items) {
        Set<Integer> seen = new HashSet<>();
        Set<Integer> duplicates = new LinkedHashSet<>();
        for (int item : items) {
            if (!seen.add(item)) duplicates.add(item);
        }
        return new ArrayList<>(duplicates);
    }
)_",
        "        System.out.println(findDuplicates(new int[] {3, 1, 3, 2, 1, 5}));\n"}},
      {"anagram",
       {"import java.util.*;\n", R"_(    static boolean isAnagram(String a, String b) {
        return letters(a).equals(letters(b));
    }

    static String letters(String s) {
        char[] chars = s.toLowerCase().replaceAll("[^a-z0-9]", "").toCharArray();
        Arrays.sort(chars);
        return new String(chars);
    }
)_",
        "        System.out.println(isAnagram(\"listen\", \"silent\"));\n"}},
      {"fizzbuzz",
       {"import java.util.*;\n", R"_(    static List<String> fizzBuzz(int n) {
        List<String> out = new ArrayList<>();
        for (int i = 1; i <= n; i++) {
            String word = (i % 3 == 0 ? "Fizz" : "") + (i % 5 == 0 ? "Buzz" : "");
            out.add(word.isEmpty() ? String.valueOf(i) : word);
        }
        return out;
    }
)_",
        "        System.out.println(String.join(\"\\n\", fizzBuzz(15)));\n"}},
      {"balanced_brackets",
       {"import java.util.*;\n", R"_(    static boolean isBalanced(String text) {
        Deque<Character> stack = new ArrayDeque<>();
        for (char c : text.toCharArray()) {
            if (c == '(' || c == '[' || c == '{') {
                stack.push(c);
            } else if (c == ')' || c == ']' || c == '}') {
                char open = c == ')' ? '(' : c == ']' ? '[' : '{';
                if (stack.isEmpty() || stack.pop() != open) return false;
            }
        }
        return stack.isEmpty();
    }
)_",
        "        System.out.println(isBalanced(\"{[()()]}\") + \" \" + isBalanced(\"([)]\"));\n"}},
      {"max_subarray",
       {"", R"_(    static int maxSubarray(int[] numbers) {
        if (numbers.length == 0) throw new IllegalArgumentException("numbers must not be empty");
        int best = numbers[0], current = numbers[0];
        for (int i = 1; i < numbers.length; i++) {
            current = Math.max(numbers[i], current + numbers[i]);
            best = Math.max(best, current);
        }
        return best;
    }
)_",
        "        System.out.println(maxSubarray(new int[] {-2, 1, -3, 4, -1, 2, 1, -5, 4}));\n"}},
      {"lru_cache",
       {"import java.util.*;\n", R"_(    static class LRUCache extends LinkedHashMap<Integer, Integer> {
        private final int capacity;

        LRUCache(int capacity) {
            super(16, 0.75f, true); // access order: the least recently used entry comes first
            this.capacity = capacity;
        }

        int read(int key) {
            return getOrDefault(key, -1);
        }

        @Override
        protected boolean removeEldestEntry(Map.Entry<Integer, Integer> eldest) {
            return size() > capacity;
        }
    }
)_",
        R"_(        LRUCache cache = new LRUCache(2);
        cache.put(1, 1);
        cache.put(2, 2);
        cache.read(1);
        cache.put(3, 3); // evicts key 2
        System.out.println(cache.read(2) + " " + cache.read(1) + " " + cache.read(3));
)_"}},
  };
  // The lru_cache row leans on LinkedHashMap: put() calls removeEldestEntry() after inserting, and
  // a true result drops the entry at the old end. With capacity 2, storing 1 and 2, reading 1 and
  // then storing 3 leaves 1 and 3, so the example prints -1 1 3. read() goes through
  // getOrDefault(), which counts as an access in this mode and so keeps key 1 from being the
  // oldest. A lookup with containsKey() would not move the entry, and key 1 would be evicted
  // instead.
  return t;
}

}  // namespace

// Finds the stored text for a shape and returns a view of it, not a copy. The tag must match
// exactly: "java" goes to the wrapped programs and the rest to table(), where JavaScript and
// TypeScript share "script", so "javascript" passed directly finds nothing. An unknown shape, or a
// language without a row such as "rust", gives an empty view. That is the only sign of failure;
// coding_shape_code() passes it on as an empty string, and coding_answer() then falls back to its
// skeleton. Views of Java programs last until static objects are destroyed at program exit.
std::string_view coding_solution(std::string_view shape, std::string_view language) {
  // Java takes its own path because its texts are put together at run time: each is a new string
  // that needs an owner, while table() can hand out views of literals. The comparison is exact, so
  // a capitalised "Java" would go on to table() and find nothing there.
  if (language == "java") {
    // Wrapped once per shape and kept, so the view stays valid.
    static const std::map<std::string_view, std::string> wrapped = [] {
      // The keys remain views of the literal names in java_table(), while the values are strings
      // the map owns. The mix works because the literals last for the whole program. No view of
      // these strings has been given out while the map is being filled, so handing the finished
      // map over to the static variable cannot leave one dangling.
      std::map<std::string_view, std::string> out;
      // Wraps all the rows on the first Java request, whichever shape it asks for, so later
      // requests cost one map lookup. The names are unique, being map keys already, so no program
      // overwrites another, and the binding is by reference, so no JavaSolution is copied. For
      // two_sum the stored program has the import line, a blank line, the class line, the twoSum
      // method, and a main that prints [0, 1].
      for (const auto& [name, j] : java_table()) out[name] = java_class(j.imports, j.body, j.main);
      // The language runs this initialiser only once, even when several threads make the first
      // Java request together; the others wait until the map is complete. Afterwards the map is
      // const and is only searched, so lookups need no lock, and no string is changed or moved
      // under a view that was already returned.
      return out;
    }();
    // Keys are compared by their characters, so the caller's view need not be the very one from
    // kShapes. The const map also rules out operator[], which would insert an empty program under
    // an unknown name and leave a key pointing into the caller's storage. find() reports a missing
    // name without touching the map.
    auto it = wrapped.find(shape);
    // The second arm is a view of the string kept in the map, so it stays valid after the function
    // returns. A copy made here would be a temporary, destroyed at the end of the statement, and
    // the returned view would point at freed text. A shape with no Java row, such as
    // top_customers, takes the first arm; coding_shape_code() tests for that empty view before it
    // looks at the first character.
    return it == wrapped.end() ? std::string_view() : std::string_view(it->second);
  }
  // The braces build a temporary pair of two views, so the lookup copies no characters. Pairs are
  // ordered by shape first and language second, and both halves must match: duplicates with "sql"
  // has a row, two_sum with "sql" has none. The temporary may go away at the end of the statement,
  // because the iterator refers to the map's own row. The first call builds the table and later
  // ones only search it.
  auto it = table().find({shape, language});
  // A found text is returned as stored, still with its leading newline and, for "script", with the
  // « and » marks. coding_shape_code() does the cleaning, so code that calls this function
  // directly has to do the same. None of the stored texts is empty, so an empty result here means
  // that there is no row. A new row must keep to that, since an empty text could not be told apart
  // from a missing one.
  return it == table().end() ? std::string_view() : it->second;
}

}  // namespace velmo::assistant
