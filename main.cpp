// Does nothing and exits with status 0, its body empty.
int main(){}
